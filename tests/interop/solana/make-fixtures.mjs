// Computes the Solana test vectors with independent libraries (run once; the output is
// committed): node make-fixtures.mjs > ../../Chains/Solana/fixtures/web3.json
import { createHash } from "node:crypto";
import { mnemonicToSeedSync } from "@scure/bip39";
import { HDKey } from "micro-ed25519-hdkey";
import { ed25519 } from "@noble/curves/ed25519";
import {
  Keypair, PublicKey, SystemProgram, TransactionMessage, VersionedTransaction,
} from "@solana/web3.js";
import {
  ASSOCIATED_TOKEN_PROGRAM_ID, TOKEN_PROGRAM_ID, createAssociatedTokenAccountInstruction,
  createTransferInstruction, getAssociatedTokenAddressSync,
} from "@solana/spl-token";

const phrase = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const mints = {
  mainnet: new PublicKey("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"),
  devnet: new PublicKey("4zMMC9srt5Ri5X14GAgXhaHii3GnPAEERYPJgZJDncDU"),
};
const hex = (bytes) => Buffer.from(bytes).toString("hex");
const sha256 = (...parts) => createHash("sha256").update(Buffer.concat(parts.map((p) => Buffer.from(p)))).digest();

// The phrase's key pair at m/44'/501'/0'/0' (SLIP-10 over the BIP-39 seed).
const node = HDKey.fromMasterSeed(mnemonicToSeedSync(phrase, "")).derive("m/44'/501'/0'/0'");
const keypair = Keypair.fromSeed(node.privateKey);
const owner = keypair.publicKey;

const atas = {};
for (const [network, mint] of Object.entries(mints)) {
  const [address, bump] = PublicKey.findProgramAddressSync(
    [owner.toBuffer(), TOKEN_PROGRAM_ID.toBuffer(), mint.toBuffer()], ASSOCIATED_TOKEN_PROGRAM_ID);
  if (!address.equals(getAssociatedTokenAddressSync(mint, owner))) throw new Error("ATA mismatch");
  atas[network] = { mint: mint.toBase58(), address: address.toBase58(), bump };
}

// The hash a bump candidate gives, before the on-curve check.
const candidate = (seeds, program, bump) =>
  sha256(...seeds, Buffer.from([bump]), program.toBuffer(), Buffer.from("ProgramDerivedAddress"));
const inSubgroup = (bytes) => ed25519.ExtendedPoint.fromHex(bytes).isTorsionFree();

// Deterministic wallets until bump 255 lands on the curve outside the prime-order subgroup.
let subgroupCase = null;
for (let i = 0; !subgroupCase; ++i) {
  const wallet = new PublicKey(sha256(Buffer.from(`tarnwell-solana-wallet-${i}`)));
  const mint = mints.devnet;
  const first = candidate([wallet.toBuffer(), TOKEN_PROGRAM_ID.toBuffer(), mint.toBuffer()], ASSOCIATED_TOKEN_PROGRAM_ID, 255);
  if (PublicKey.isOnCurve(first) && !inSubgroup(first)) {
    const ata = getAssociatedTokenAddressSync(mint, wallet, true);
    const [, bump] = PublicKey.findProgramAddressSync(
      [wallet.toBuffer(), TOKEN_PROGRAM_ID.toBuffer(), mint.toBuffer()], ASSOCIATED_TOKEN_PROGRAM_ID);
    subgroupCase = { wallet: wallet.toBase58(), mint: mint.toBase58(), candidate255: hex(first), address: ata.toBase58(), bump };
  }
}

// On-curve verdicts of web3.js for hashes, a real key, the identity and a torsion point.
const points = [];
for (let i = 0; i < 48; ++i) {
  const bytes = sha256(Buffer.from(`tarnwell-solana-point-${i}`));
  points.push({ bytes: hex(bytes), onCurve: PublicKey.isOnCurve(bytes) });
}
const identity = Buffer.alloc(32); identity[0] = 1;
const torsion = ed25519.ExtendedPoint.BASE.multiply(7n).add(ed25519.ExtendedPoint.fromHex(
  "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a")).toRawBytes();
for (const bytes of [owner.toBuffer(), identity, torsion])
  points.push({ bytes: hex(bytes), onCurve: PublicKey.isOnCurve(bytes) });

// Messages and signed transactions, compiled and signed by web3.js.
const blockhash = new PublicKey(sha256(Buffer.from("tarnwell-solana-blockhash"))).toBase58();
const recipient = new PublicKey(sha256(Buffer.from("tarnwell-solana-recipient")));
const compiled = (instructions) => {
  const message = new TransactionMessage({ payerKey: owner, recentBlockhash: blockhash, instructions }).compileToLegacyMessage();
  const tx = new VersionedTransaction(message);
  tx.sign([keypair]);
  return { message: hex(message.serialize()), transaction: hex(tx.serialize()), signature: hex(tx.signatures[0]) };
};
const recipientAta = getAssociatedTokenAddressSync(mints.devnet, recipient, true);
const sourceAta = new PublicKey(atas.devnet.address);
const transactions = {
  blockhash,
  recipient: recipient.toBase58(),
  recipientDevnetAta: recipientAta.toBase58(),
  solTransfer: { lamports: "1234567", ...compiled([SystemProgram.transfer({ fromPubkey: owner, toPubkey: recipient, lamports: 1234567n })]) },
  usdcTransfer: { amount: "2500000", ...compiled([createTransferInstruction(sourceAta, recipientAta, owner, 2500000n)]) },
  usdcCreateAndTransfer: {
    amount: "2500000",
    ...compiled([
      createAssociatedTokenAccountInstruction(owner, recipientAta, recipient, mints.devnet),
      createTransferInstruction(sourceAta, recipientAta, owner, 2500000n),
    ]),
  },
};

console.log(JSON.stringify({
  phrase,
  derivationPath: "m/44'/501'/0'/0'",
  address: owner.toBase58(),
  addressHex: hex(owner.toBuffer()),
  associatedTokenAccounts: atas,
  subgroupCase,
  points,
  transactions,
}, null, 2));
