// Decodes a signed transaction with ethers, an implementation independent of ours, and
// prints its fields as JSON (integers as decimal text).
const { Transaction } = require("ethers");

const raw = process.argv[2];
const tx = Transaction.from(raw);
const text = (v) => (v === null || v === undefined ? null : v.toString());
process.stdout.write(JSON.stringify({
  type: tx.type,
  chainId: text(tx.chainId),
  nonce: text(tx.nonce),
  maxPriorityFeePerGas: text(tx.maxPriorityFeePerGas),
  maxFeePerGas: text(tx.maxFeePerGas),
  gasLimit: text(tx.gasLimit),
  to: tx.to,
  value: text(tx.value),
  data: tx.data,
  accessList: tx.accessList,
  from: tx.from,
  hash: tx.hash,
  unsignedSerialized: tx.unsignedSerialized,
  unsignedHash: tx.unsignedHash,
  yParity: tx.signature ? tx.signature.yParity : null,
  r: tx.signature ? tx.signature.r : null,
  s: tx.signature ? tx.signature.s : null,
}));
