// Independent XRP Ledger checks for the C++ tests. Reads a JSON array of requests on
// standard input and writes a JSON array of answers, one per request. Offline only.
// Prints no key material: the test phrase's key stays inside this process.
'use strict';
const codec = require('ripple-binary-codec');
const keypairs = require('ripple-keypairs');
const xrpl = require('xrpl');

const testPhrase =
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const derivationPath = "m/44'/144'/0'/0/0";

function wallet() {
  return xrpl.Wallet.fromMnemonic(testPhrase, { derivationPath });
}

function handle(request) {
  switch (request.op) {
    case 'derive': {
      const w = wallet();
      return { address: w.classicAddress, publicKey: w.publicKey };
    }
    case 'encode':
      return { hex: codec.encode(request.json) };
    case 'decode':
      return { json: codec.decode(request.hex) };
    case 'verify': {
      // The signature must cover exactly the signing fields of the decoded blob.
      const tx = codec.decode(request.hex);
      const signing = codec.encodeForSigning(tx);
      return {
        valid: keypairs.verify(signing, tx.TxnSignature, tx.SigningPubKey),
        signer: keypairs.deriveAddress(tx.SigningPubKey),
      };
    }
    case 'judge': {
      // Everything the tests ask of one of our signed blobs: its fields, whether its
      // signature holds, and what xrpl makes of the same transaction with the same key.
      const tx = codec.decode(request.hex);
      const valid = keypairs.verify(codec.encodeForSigning(tx), tx.TxnSignature, tx.SigningPubKey);
      const unsigned = { ...tx };
      delete unsigned.TxnSignature;
      delete unsigned.SigningPubKey;
      const signed = wallet().sign(unsigned);
      return {
        json: tx,
        valid,
        signer: keypairs.deriveAddress(tx.SigningPubKey),
        xrplHex: signed.tx_blob,
        xrplHash: signed.hash,
      };
    }
    case 'sign': {
      const signed = wallet().sign(request.tx);
      return { hex: signed.tx_blob, hash: signed.hash };
    }
    case 'deriveAddress':
      return { address: keypairs.deriveAddress(request.publicKey) };
    case 'isValidAddress':
      return { valid: xrpl.isValidClassicAddress(request.address) };
    default:
      throw new Error('unknown op ' + request.op);
  }
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => (input += chunk));
process.stdin.on('end', () => {
  const answers = JSON.parse(input).map((request) => {
    try {
      return handle(request);
    } catch (e) {
      return { error: String(e && e.message ? e.message : e) };
    }
  });
  process.stdout.write(JSON.stringify(answers));
});
