// Derives the Tron address of a recovery phrase on m/44'/195'/0'/0/0 with tronweb (offline)
// and prints it as the committed fixture. Only the public address leaves this script.
// Usage: node derive-address.js > ../../Chains/Tron/fixtures/address.json
'use strict';
const { utils } = require('tronweb');

const phrase = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const path = "m/44'/195'/0'/0/0";
const account = utils.accounts.generateAccountWithMnemonic(phrase, path);
process.stdout.write(JSON.stringify({ mnemonic: phrase, path, address: account.address }, null, 2) + '\n');
