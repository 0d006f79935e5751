// Regenerates ../../Chains/XRPL/fixtures/test-phrase-account.json from xrpl's own
// derivation of the test phrase (public values only).
'use strict';
const fs = require('fs');
const path = require('path');
const xrpl = require('xrpl');

const phrase =
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const derivationPath = "m/44'/144'/0'/0/0";
const w = xrpl.Wallet.fromMnemonic(phrase, { derivationPath });
const out = path.join(__dirname, '..', '..', 'Chains', 'XRPL', 'fixtures', 'test-phrase-account.json');
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(
  out,
  JSON.stringify({ mnemonic: phrase, derivationPath, address: w.classicAddress, publicKey: w.publicKey }, null, 2) + '\n'
);
console.log('wrote', out);
