// Independent checks of what the TON layer builds, for the C++ tests.
// Usage: node oracle.js <command> <input.json>; prints one JSON object on stdout.
//   cells      {"bocs": [base64...]}                   -> {"cells": [{hash, depth, bits, refs, boc}]}
//   decode     {"boc": base64, "publicKey": hex}       -> the external message's fields
//   sandbox    {"now": unix, "steps": [{"boc": b64, "expect": "accept"|"refuse"}], "fund": nanotons}
//   normalized {"bocs": [base64...]}                   -> {"hashes": [hex]}: TEP-467 normalized hashes
//   variants   {"boc": base64}                         -> {"bocs": [base64...]}: the same external message
//              with its init and body inline, with an external source and an import fee, without init
'use strict';
const fs = require('fs');
const { Cell, Address, ExternalAddress, beginCell, loadMessage, loadMessageRelaxed, storeMessage } = require('@ton/core');
const { signVerify } = require('@ton/crypto');

function readBoc(b64) {
  const cells = Cell.fromBoc(Buffer.from(b64, 'base64'));
  if (cells.length !== 1) throw new Error('expected one root');
  return cells[0];
}

function addr(a) {
  if (!a) return null;
  if (Address.isAddress(a)) return a.toRawString();
  return String(a);
}

function decodeJettonTransfer(body) {
  const s = body.beginParse();
  const out = { op: s.loadUint(32) };
  if (out.op !== 0x0f8a7ea5) return out;
  out.queryId = s.loadUintBig(64).toString();
  out.amount = s.loadCoins().toString();
  out.destination = addr(s.loadAddress());
  out.responseDestination = addr(s.loadAddress());
  out.customPayload = s.loadMaybeRef() ? 'present' : null;
  out.forwardTonAmount = s.loadCoins().toString();
  const inRef = s.loadBit();
  out.forwardPayload = inRef ? { inRef: true, bits: s.loadRef().bits.length } : { inRef: false, bits: s.remainingBits, refs: s.remainingRefs };
  out.remainingBits = s.remainingBits;
  return out;
}

function decodeExternal(input) {
  const cell = readBoc(input.boc);
  const msg = loadMessage(cell.beginParse());
  const out = {
    type: msg.info.type,
    dest: addr(msg.info.dest),
    src: msg.info.src ? addr(msg.info.src) : null,
    importFee: msg.info.importFee.toString(),
    init: msg.init ? { codeHash: msg.init.code.hash().toString('hex'), dataHash: msg.init.data.hash().toString('hex') } : null,
  };
  const body = msg.body.beginParse();
  const signature = body.loadBuffer(64);
  const signed = body.asCell();
  out.signatureValid = input.publicKey ? signVerify(signed.hash(), signature, Buffer.from(input.publicKey, 'hex')) : null;
  out.walletId = body.loadUint(32);
  out.validUntil = body.loadUint(32);
  out.seqno = body.loadUint(32);
  out.op = body.loadUint(8);
  out.messages = [];
  while (body.remainingRefs > 0) {
    const mode = body.loadUint(8);
    // Outgoing messages leave the source empty for the validator to fill in: the relaxed form.
    const inner = loadMessageRelaxed(body.loadRef().beginParse());
    const m = {
      mode,
      type: inner.info.type,
      ihrDisabled: inner.info.ihrDisabled,
      src: inner.info.src ? addr(inner.info.src) : null,
      bounce: inner.info.bounce,
      bounced: inner.info.bounced,
      dest: addr(inner.info.dest),
      value: inner.info.value.coins.toString(),
      init: inner.init ? true : false,
      bodyBits: inner.body.bits.length,
      bodyRefs: inner.body.refs.length,
    };
    if (inner.body.bits.length >= 32) m.jetton = decodeJettonTransfer(inner.body);
    out.messages.push(m);
  }
  out.remainingBits = body.remainingBits;
  return out;
}

// The external-in message as TEP-467 normalizes it: src addr_none, import_fee 0, no init, the
// body always as a reference.
function normalizedHash(cell) {
  const msg = loadMessage(cell.beginParse());
  if (msg.info.type !== 'external-in') throw new Error('not an inbound external message');
  const normalized = beginCell()
    .store(storeMessage({ info: { type: 'external-in', src: null, dest: msg.info.dest, importFee: 0n }, init: null, body: msg.body }, { forceRef: true }))
    .endCell();
  return normalized.hash().toString('hex');
}

function variants(input) {
  const msg = loadMessage(readBoc(input.boc).beginParse());
  const store = (m, opts) => beginCell().store(storeMessage(m, opts)).endCell().toBoc().toString('base64');
  const info = msg.info;
  return { bocs: [
    // Both inline where they fit (a short body; the signed order itself does not fit beside the init).
    store({ info, init: msg.init, body: beginCell().storeUint(0xabcdef, 24).endCell() }),
    store({ info: { ...info, src: new ExternalAddress(0x5n, 3), importFee: 123456n }, init: msg.init, body: msg.body }, { forceRef: true }),
    store({ info, init: null, body: msg.body }, { forceRef: true }),
    store({ info: { ...info, importFee: 7n }, init: msg.init, body: beginCell().storeUint(1, 1).storeRef(msg.body).endCell() }),
  ] };
}

async function sandbox(input) {
  const { Blockchain } = require('@ton/sandbox');
  const bc = await Blockchain.create();
  bc.now = input.now;
  const first = readBoc(input.steps[0].boc);
  const wallet = loadMessage(first.beginParse()).info.dest;
  const treasury = await bc.treasury('funder');
  await treasury.send({ to: wallet, value: BigInt(input.fund), bounce: false });
  const results = [];
  for (const step of input.steps) {
    const r = { accepted: false };
    try {
      const res = await bc.sendMessage(readBoc(step.boc));
      r.accepted = true;
      const walletTx = res.transactions.find((t) => t.inMessage && t.inMessage.info.type === 'external-in');
      r.walletTx = walletTx ? {
        aborted: walletTx.description.aborted,
        computeSuccess: walletTx.description.computePhase.type === 'vm' ? walletTx.description.computePhase.success : false,
        actionSuccess: walletTx.description.actionPhase ? walletTx.description.actionPhase.success : null,
        outMessages: [...walletTx.outMessages.values()].map((m) => ({
          dest: addr(m.info.dest), value: m.info.value.coins.toString(), bounce: m.info.bounce, ihrDisabled: m.info.ihrDisabled,
        })),
      } : null;
      r.delivered = res.transactions
        .filter((t) => t.inMessage && t.inMessage.info.type === 'internal')
        .map((t) => ({ to: addr(t.inMessage.info.dest), value: t.inMessage.info.value.coins.toString(), bounce: t.inMessage.info.bounce }));
    } catch (e) {
      r.error = String(e && e.message ? e.message.split('\n')[0] : e);
    }
    const contract = await bc.getContract(wallet);
    r.walletState = contract.accountState ? contract.accountState.type : 'none';
    if (r.walletState === 'active') {
      const got = await contract.get('seqno');
      r.seqnoAfter = Number(got.stackReader.readBigNumber());
    }
    results.push(r);
  }
  return { wallet: addr(wallet), results };
}

async function main() {
  const [command, file] = process.argv.slice(2);
  const input = JSON.parse(fs.readFileSync(file, 'utf8'));
  let out;
  if (command === 'cells') {
    out = { cells: input.bocs.map((b) => {
      const c = readBoc(b);
      return { hash: c.hash().toString('hex'), depth: c.depth(), bits: c.bits.length, refs: c.refs.length,
        boc: c.toBoc({ idx: false, crc32: true }).toString('base64'),
        bocIndexed: c.toBoc({ idx: true, crc32: false }).toString('base64') };
    }) };
  } else if (command === 'decode') {
    out = decodeExternal(input);
  } else if (command === 'normalized') {
    out = { hashes: input.bocs.map((b) => normalizedHash(readBoc(b))) };
  } else if (command === 'variants') {
    out = variants(input);
  } else if (command === 'sandbox') {
    out = await sandbox(input);
  } else {
    throw new Error('unknown command ' + command);
  }
  process.stdout.write(JSON.stringify(out) + '\n');
}

main().catch((e) => { process.stdout.write(JSON.stringify({ oracleError: String(e && e.stack || e) }) + '\n'); process.exit(1); });
