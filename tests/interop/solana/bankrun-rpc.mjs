// A local Solana node for Tarnwell's tests: solana-bankrun behind the JSON-RPC methods the
// wallet calls, on 127.0.0.1. Prints {"port":N} once listening; exits when stdin closes.
//   node bankrun-rpc.mjs --wallet <base58> --mint <base58> --lamports <n> --usdc <units>
// The wallet gets <n> lamports and an associated token account holding <units> of a
// 6-decimal mint created at <mint>.
import http from "node:http";
import { start } from "solana-bankrun";
import { PublicKey, VersionedTransaction } from "@solana/web3.js";
import {
  ACCOUNT_SIZE, AccountLayout, MINT_SIZE, MintLayout, TOKEN_PROGRAM_ID, getAssociatedTokenAddressSync, unpackAccount,
} from "@solana/spl-token";
import bs58 from "bs58";

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, value, i, all) =>
  (i % 2 === 0 ? [...pairs, [value.replace(/^--/, ""), all[i + 1]]] : pairs), []));
const wallet = new PublicKey(args.wallet);
const mint = new PublicKey(args.mint);
const lamports = BigInt(args.lamports ?? "10000000000");
const usdc = BigInt(args.usdc ?? "100000000");

const mintData = Buffer.alloc(MINT_SIZE);
MintLayout.encode({
  mintAuthorityOption: 1, mintAuthority: new PublicKey(Buffer.alloc(32, 7)), supply: usdc, decimals: 6,
  isInitialized: true, freezeAuthorityOption: 0, freezeAuthority: PublicKey.default,
}, mintData);
const accountData = Buffer.alloc(ACCOUNT_SIZE);
AccountLayout.encode({
  mint, owner: wallet, amount: usdc, delegateOption: 0, delegate: PublicKey.default, state: 1,
  isNativeOption: 0, isNative: 0n, delegatedAmount: 0n, closeAuthorityOption: 0, closeAuthority: PublicKey.default,
}, accountData);

process.env.RUST_LOG = process.env.RUST_LOG ?? "error";
const context = await start([], [
  { address: wallet, info: { lamports: Number(lamports), data: Buffer.alloc(0), owner: PublicKey.default, executable: false } },
  { address: mint, info: { lamports: 1461600, data: mintData, owner: TOKEN_PROGRAM_ID, executable: false } },
  { address: getAssociatedTokenAddressSync(mint, wallet, true),
    info: { lamports: 2039280, data: accountData, owner: TOKEN_PROGRAM_ID, executable: false } },
]);
const banks = context.banksClient;

class RpcError extends Error {
  constructor(code, message) { super(message); this.code = code; }
}
const withContext = async (value) => ({ context: { slot: Number(await banks.getSlot()) }, value });
const key = (text) => {
  try { return new PublicKey(text); } catch { throw new RpcError(-32602, "Invalid param: Invalid"); }
};

const methods = {
  async getBalance([address]) {
    return withContext(Number(await banks.getBalance(key(address))));
  },
  async getTokenAccountBalance([address]) {
    const info = await banks.getAccount(key(address));
    if (!info) throw new RpcError(-32602, "Invalid param: could not find account");
    const account = unpackAccount(key(address), { ...info, data: Buffer.from(info.data) });
    return withContext({ amount: account.amount.toString(), decimals: 6 });
  },
  async getAccountInfo([address, config = {}]) {
    const info = await banks.getAccount(key(address));
    if (!info) return withContext(null);
    let data = Buffer.from(info.data);
    if (config.dataSlice) data = data.subarray(config.dataSlice.offset, config.dataSlice.offset + config.dataSlice.length);
    return withContext({
      data: [data.toString("base64"), "base64"], executable: info.executable, lamports: Number(info.lamports),
      owner: info.owner.toBase58(), rentEpoch: 0, space: info.data.length,
    });
  },
  async getMinimumBalanceForRentExemption([size]) {
    return Number((await banks.getRent()).minimumBalance(BigInt(size)));
  },
  async getLatestBlockhash() {
    const [blockhash, lastValidBlockHeight] = await banks.getLatestBlockhash();
    return withContext({ blockhash, lastValidBlockHeight: Number(lastValidBlockHeight) });
  },
  async sendTransaction([wire, config = {}]) {
    if (config.encoding !== "base64") throw new RpcError(-32602, "this node takes base64 only");
    const transaction = VersionedTransaction.deserialize(Buffer.from(wire, "base64"));
    // Preflight as a real node does: a transaction that would fail never lands (nor pays).
    const simulated = await banks.simulateTransaction(transaction);
    if (simulated.result) throw new RpcError(-32002, `Transaction simulation failed: ${simulated.result}`);
    const outcome = await banks.tryProcessTransaction(transaction);
    if (outcome.result) throw new RpcError(-32002, `Transaction failed: ${outcome.result}`);
    return bs58.encode(transaction.signatures[0]);
  },
};

const server = http.createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => { body += chunk; });
  request.on("end", async () => {
    let id = null;
    let reply;
    try {
      const call = JSON.parse(body);
      id = call.id ?? null;
      const method = methods[call.method];
      if (!method) throw new RpcError(-32601, "Method not found");
      reply = { jsonrpc: "2.0", id, result: await method(call.params ?? []) };
    } catch (error) {
      reply = { jsonrpc: "2.0", id, error: { code: error.code ?? -32603, message: String(error.message) } };
    }
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(JSON.stringify(reply));
  });
});
server.listen(0, "127.0.0.1", () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + "\n");
});
process.stdin.on("end", () => process.exit(0));
process.stdin.on("close", () => process.exit(0));
process.stdin.resume();
