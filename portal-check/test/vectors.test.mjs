// The shared vectors (vectors.json, read by the kiosk's unit tests too) against the portal's
// check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { requestAddress, requestHash, verifyRequest } from '../index.mjs';

const vectors = JSON.parse(readFileSync(new URL('../vectors.json', import.meta.url), 'utf8'));

test('every vector: the address the hash binds and its hash under each key', () => {
  for (const c of vectors.cases) {
    assert.equal(requestAddress(c.url), c.address, c.url);
    vectors.keys.forEach((key, i) => {
      assert.equal(requestHash(key, c.url), c.hashes === null ? null : c.hashes[i], c.url);
    });
  }
});

test('verifyRequest accepts the vector hash and nothing else', () => {
  for (const c of vectors.cases) {
    vectors.keys.forEach((key, i) => {
      if (c.hashes === null) {
        assert.equal(verifyRequest(key, c.url, '0'.repeat(64)), false, c.url);
        return;
      }
      const hash = c.hashes[i];
      assert.equal(verifyRequest(key, c.url, hash), true, c.url);
      const otherKey = vectors.keys[1 - i];
      assert.equal(verifyRequest(otherKey, c.url, hash), false, `other key: ${c.url}`);
    });
  }
});

test('verifyRequest refuses a missing, altered or replayed header', () => {
  const [key] = vectors.keys;
  const url = 'https://portal.example.org/paper/7';
  const good = requestHash(key, url);
  const flipped = (good[0] === '0' ? '1' : '0') + good.slice(1);
  const refused = [
    [url, undefined], [url, null], [url, ''], [url, flipped], [url, good.toUpperCase()],
    [url, good.slice(0, 63)], [url, `${good}0`], [url, ` ${good}`], [url, [good]],
    ['https://portal.example.org/paper/8', good],         // the hash binds the address
    ['https://portal.example.org/paper/7?x=1', good],     // and the query
    ['https://other.example.org/paper/7', good],          // and the host
  ];
  for (const [u, header] of refused) assert.equal(verifyRequest(key, u, header), false, String(header));
  assert.equal(verifyRequest(key, `${url}#anywhere`, good), true);
  assert.equal(verifyRequest('', url, requestHash('', url)), false);
  assert.equal(verifyRequest(undefined, url, good), false);
});
