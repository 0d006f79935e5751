// Writes the committed TON fixtures from independent libraries (@ton/crypto, @ton/core, @ton/ton).
// Run: node make-fixtures.js  (from this folder, after npm ci)
'use strict';
const fs = require('fs');
const path = require('path');
const { pbkdf2_sha512, deriveEd25519Path, keyPairFromSeed, sha256_sync } = require('@ton/crypto');
const { Address, Cell, beginCell, contractAddress } = require('@ton/core');
const { WalletContractV4 } = require('@ton/ton');

const out = path.join(__dirname, '..', '..', 'Chains', 'TON', 'fixtures');

function forms(address) {
  const f = {};
  for (const urlSafe of [true, false]) {
    for (const bounceable of [true, false]) {
      for (const testOnly of [false, true]) {
        const key = `${urlSafe ? 'url' : 'std'}_${bounceable ? 'b' : 'nb'}_${testOnly ? 'test' : 'main'}`;
        f[key] = address.toString({ urlSafe, bounceable, testOnly });
      }
    }
  }
  return { raw: address.toRawString(), friendly: f };
}

// USDT's jetton wallets run the stablecoin contract, whose code the master hands out as
// this library cell (the master's get_jetton_data); a wallet's address is that of its
// state init with status 0, balance 0, owner and master.
const usdtMaster = Address.parse('EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs');
const usdtWalletCode = Cell.fromBase64('te6cckEBAQEAIwAIQgKPRS16Tf10BmtoI2UXclntBXNENb52tf1L1divK3w9aCBrv3Y=');

function usdtWallet(owner) {
  const data = beginCell().storeUint(0, 4).storeCoins(0).storeAddress(owner).storeAddress(usdtMaster).endCell();
  const address = contractAddress(0, { code: usdtWalletCode, data });
  return { owner: owner.toRawString(), raw: address.toRawString(), bounceable: address.toString({ urlSafe: true, bounceable: true }) };
}

async function main() {
  const phrase = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
  // BIP-39 seed: PBKDF2-HMAC-SHA512 over the phrase with salt "mnemonic", 2048 rounds, 64 bytes.
  const seed = await pbkdf2_sha512(phrase, 'mnemonic', 2048, 64);
  const derivationPath = [44, 607, 0];
  const key = await deriveEd25519Path(seed, derivationPath);
  const pair = keyPairFromSeed(key);
  const wallet = WalletContractV4.create({ workchain: 0, publicKey: pair.publicKey });
  const code = wallet.init.code;
  const stateInitHash = wallet.address.hash.toString('hex');

  const walletFixture = {
    phrase,
    path: "m/44'/607'/0'",
    publicKey: pair.publicKey.toString('hex'),
    walletId: wallet.walletId,
    codeBoc: code.toBoc({ idx: false, crc32: true }).toString('base64'),
    codeHash: code.hash().toString('hex'),
    dataHash: wallet.init.data.hash().toString('hex'),
    stateInitHash,
    address: forms(wallet.address),
  };
  fs.writeFileSync(path.join(out, 'wallet.json'), JSON.stringify(walletFixture, null, 2) + '\n');

  // The test account's USDT wallet, and a mainnet holder's (its wallet
  // 0:2626cf30... is known from the chain) as a check of the derivation itself.
  const jettons = {
    master: usdtMaster.toRawString(),
    walletCodeLibrary: usdtWalletCode.bits.toString().slice(2).toLowerCase(),
    walletCodeHash: usdtWalletCode.hash().toString('hex'),
    wallets: [
      usdtWallet(wallet.address),
      usdtWallet(Address.parseRaw('0:23fa979918f1fe702db9100bf843e87c7015eccd39a4721e9b6bac170bc04ce3')),
    ],
  };
  fs.writeFileSync(path.join(out, 'jettons.json'), JSON.stringify(jettons, null, 2) + '\n');

  // Address forms of deterministic hashes on both workchains.
  const addresses = [];
  for (let i = 0; i < 6; i++) {
    const hash = sha256_sync(Buffer.from(`tarnwell ton address ${i}`));
    const wc = i % 3 === 2 ? -1 : 0;
    addresses.push(forms(new Address(wc, hash)));
  }
  fs.writeFileSync(path.join(out, 'addresses.json'), JSON.stringify(addresses, null, 2) + '\n');
}

main().catch((e) => { console.error(e); process.exit(1); });
