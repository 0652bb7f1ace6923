// A second client of the cloud over its REST interface, for suites that play the phone or another
// user: accounts, whole-document sets with server times, field updates, deletes and reads. Every call
// answers { ok, status, body } so a test can assert a refusal as easily as a success.
import { kApiKey, kProjectId } from "./harness.mjs";

const kDatabase = `projects/${kProjectId}/databases/(default)`;

/** Firestore's value encoding of a plain JSON value. */
export function encodeValue(value) {
  if (value === null || value === undefined) return { nullValue: null };
  if (typeof value === "boolean") return { booleanValue: value };
  if (typeof value === "number") return Number.isInteger(value) ? { integerValue: String(value) } : { doubleValue: value };
  if (typeof value === "string") return { stringValue: value };
  if (Array.isArray(value)) return { arrayValue: { values: value.map(encodeValue) } };
  return { mapValue: { fields: encodeFields(value) } };
}

export function encodeFields(object) {
  return Object.fromEntries(Object.entries(object).map(([k, v]) => [k, encodeValue(v)]));
}

/** A plain JSON value from Firestore's encoding; timestamps become milliseconds. */
export function decodeValue(value) {
  if ("nullValue" in value) return null;
  if ("booleanValue" in value) return value.booleanValue;
  if ("integerValue" in value) return Number(value.integerValue);
  if ("doubleValue" in value) return value.doubleValue;
  if ("stringValue" in value) return value.stringValue;
  if ("timestampValue" in value) return Date.parse(value.timestampValue);
  if ("arrayValue" in value) return (value.arrayValue.values ?? []).map(decodeValue);
  if ("mapValue" in value) return decodeFields(value.mapValue.fields ?? {});
  return undefined;
}

export function decodeFields(fields) {
  return Object.fromEntries(Object.entries(fields ?? {}).map(([k, v]) => [k, decodeValue(v)]));
}

async function post(url, body, token) {
  const res = await fetch(url, {
    method: "POST",
    headers: { "content-type": "text/plain", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  return { ok: res.ok, status: res.status, body: await res.json().catch(() => null) };
}

/** Creates an account (the cloud verifies it when started with auto-verify) and signs it in. */
export async function createAccount(origin, email, password) {
  const url = `${origin}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=${kApiKey}`;
  const made = await post(url, { email, password, returnSecureToken: true });
  if (!made.ok) throw new Error(`sign-up failed: ${JSON.stringify(made.body)}`);
  return cloudUser(origin, { email, password, uid: made.body.localId, idToken: made.body.idToken });
}

function cloudUser(origin, account) {
  const nameOf = (docPath) => `${kDatabase}/documents/${docPath.replaceAll("{uid}", account.uid)}`;
  const commit = (writes) => post(`${origin}/v1/${kDatabase}/documents:commit?key=${kApiKey}`, { writes }, account.idToken);
  return {
    ...account,
    /** Sets the whole document; `serverTimes` names fields set to the server's time. */
    set(docPath, data, serverTimes = []) {
      return commit([
        {
          update: { name: nameOf(docPath), fields: encodeFields(data) },
          ...(serverTimes.length ? { updateTransforms: serverTimes.map((f) => ({ fieldPath: f, setToServerValue: "REQUEST_TIME" })) } : {}),
        },
      ]);
    },
    /** Merges the named fields into the document. */
    merge(docPath, data, serverTimes = []) {
      return commit([
        {
          update: { name: nameOf(docPath), fields: encodeFields(data) },
          updateMask: { fieldPaths: Object.keys(data) },
          ...(serverTimes.length ? { updateTransforms: serverTimes.map((f) => ({ fieldPath: f, setToServerValue: "REQUEST_TIME" })) } : {}),
        },
      ]);
    },
    remove(docPath) {
      return commit([{ delete: nameOf(docPath) }]);
    },
    /** The document as plain values (times in milliseconds), or null when it does not exist. */
    async read(docPath) {
      const answer = await post(`${origin}/v1/${kDatabase}/documents:batchGet?key=${kApiKey}`, { documents: [nameOf(docPath)] }, account.idToken);
      if (!answer.ok) throw new Error(`read ${docPath}: ${JSON.stringify(answer.body)}`);
      const found = answer.body?.[0]?.found;
      return found ? decodeFields(found.fields) : null;
    },
  };
}
