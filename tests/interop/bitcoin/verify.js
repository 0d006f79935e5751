// Checks a signed transaction independently of Tarnwell's own code.
// Input (file named by argv[2]): {"tx": hex, "prevouts": [{"script": hex, "value": n}],
//   "outputs": [{"script": hex, "value": n}], "fee": n, "vsize": n}
// Prints one JSON line {"ok": bool, "errors": [...], "txid", "vsize", "fee"}; exit 0 only when ok.
'use strict';
const fs = require('fs');
const bitcoin = require('bitcoinjs-lib');
const ecc = require('tiny-secp256k1');
const { ECPairFactory } = require('ecpair');

bitcoin.initEccLib(ecc);
const ECPair = ECPairFactory(ecc);

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const errors = [];
const tx = bitcoin.Transaction.fromHex(input.tx);

if (tx.ins.length !== input.prevouts.length) errors.push('input count differs from prevouts');
let inSum = 0n;
tx.ins.forEach((txin, i) => {
  const prev = input.prevouts[i];
  if (!prev) return;
  inSum += BigInt(prev.value);
  const script = Buffer.from(prev.script, 'hex');
  if (txin.witness.length !== 2) { errors.push(`input ${i}: witness has ${txin.witness.length} items`); return; }
  const [sigWithType, pubkey] = txin.witness;
  const payment = bitcoin.payments.p2wpkh({ pubkey });
  if (!payment.output.equals(script)) { errors.push(`input ${i}: key does not match the prevout script`); return; }
  const decoded = bitcoin.script.signature.decode(sigWithType);
  if (decoded.hashType !== bitcoin.Transaction.SIGHASH_ALL) errors.push(`input ${i}: hash type ${decoded.hashType}`);
  const scriptCode = bitcoin.payments.p2pkh({ pubkey }).output;
  const hash = tx.hashForWitnessV0(i, scriptCode, Number(prev.value), decoded.hashType);
  const key = ECPair.fromPublicKey(pubkey);
  if (!key.verify(hash, decoded.signature)) errors.push(`input ${i}: signature does not verify`);
  if (txin.script.length !== 0) errors.push(`input ${i}: scriptSig not empty`);
});

let outSum = 0n;
if (tx.outs.length !== input.outputs.length) errors.push('output count differs');
tx.outs.forEach((out, i) => {
  outSum += BigInt(out.value);
  const want = input.outputs[i];
  if (!want) return;
  if (out.script.toString('hex') !== want.script) errors.push(`output ${i}: script differs`);
  if (BigInt(out.value) !== BigInt(want.value)) errors.push(`output ${i}: value differs`);
});

const fee = inSum - outSum;
if (input.fee !== undefined && fee !== BigInt(input.fee)) errors.push(`fee ${fee} differs from ${input.fee}`);
const vsize = tx.virtualSize();
if (input.vsize !== undefined && vsize > input.vsize) errors.push(`vsize ${vsize} above the prepared ${input.vsize}`);
if (input.vsize !== undefined && vsize < input.vsize - tx.ins.length) errors.push(`vsize ${vsize} far below the prepared ${input.vsize}`);

console.log(JSON.stringify({ ok: errors.length === 0, errors, txid: tx.getId(), vsize, fee: fee.toString(), version: tx.version, locktime: tx.locktime, sequences: tx.ins.map((i) => i.sequence) }));
process.exit(errors.length === 0 ? 0 : 1);
