// Independent check of a signed Tron transaction in the HTTP API's JSON form (offline).
// Reads the JSON from the file named by the first argument and prints what tronweb makes
// of it: the raw bytes rebuilt from raw_data, their txID and the signer's address.
'use strict';
const fs = require('fs');
const { utils } = require('tronweb');

const tx = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const pb = utils.transaction.txJsonToPb(tx);
const rawDataHex = utils.transaction.txPbToRawDataHex(pb).toLowerCase();
const txID = utils.transaction.txPbToTxID(pb).replace(/^0x/, '').toLowerCase();
const signers = (tx.signature || []).map((sig) => {
  const hexAddress = utils.crypto.ecRecover(txID, sig);
  return utils.crypto.getBase58CheckAddress(utils.code.hexStr2byteArray(hexAddress.replace(/^0x/, '')));
});
process.stdout.write(JSON.stringify({ raw_data_hex: rawDataHex, txID, signers }) + '\n');
