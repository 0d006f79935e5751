#!/usr/bin/env python3
"""Writes oracle-vault.json: a vault sealed by Python's hashlib and `cryptography`, an
implementation independent of ours. Fixed salt and nonce so the file is reproducible."""
import base64
import hashlib
import json

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

password = "correct horse battery staple"
payload = ('{"mnemonic":"legal winner thank year wave sausage worth useful legal winner thank yellow",'
           '"derivationPath":"m\\/44\'\\/60\'\\/0\'\\/0\\/0"}')
salt = bytes(range(32))
nonce = bytes(range(100, 112))
iterations = 10000

key = hashlib.pbkdf2_hmac("sha512", password.encode(), salt, iterations, 32)
box = nonce + AESGCM(key).encrypt(nonce, payload.encode(), None)
vault = {
    "version": 1,
    "kdf": {"salt": base64.b64encode(salt).decode(), "iterations": iterations, "algorithm": "pbkdf2-hmac-sha512"},
    "cipher": "aes-256-gcm",
    "ciphertext": base64.b64encode(box).decode(),
}
with open("oracle-vault.json", "w") as out:
    json.dump(vault, out, indent=4)
