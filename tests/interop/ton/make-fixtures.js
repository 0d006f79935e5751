// Writes the committed TON fixtures from independent libraries (@ton/crypto, @ton/core, @ton/ton).
// Run: node make-fixtures.js  (from this folder, after npm ci)
'use strict';
const fs = require('fs');
const path = require('path');
const { pbkdf2_sha512, deriveEd25519Path, keyPairFromSeed, sha256_sync } = require('@ton/crypto');
const { Address } = require('@ton/core');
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
