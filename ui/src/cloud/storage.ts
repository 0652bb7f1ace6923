// Cloud Storage objects by path: read, upload, list, download address, delete.
import { deleteObject, getBytes, getDownloadURL, listAll, ref, uploadBytes, type StorageReference } from "firebase/storage";
import { sendFileExpireAt } from "../logic/uploadExpiry";
import { cloud } from "./cloudApp";

export async function readObject(path: string): Promise<Uint8Array> {
  return new Uint8Array(await getBytes(ref(cloud().storage, path)));
}

/** The user the cloud knows as signed in, for the object's expiry. */
function signedInUid(): string {
  return cloud().auth.currentUser?.uid ?? "";
}

/**
 * Uploads bytes with a content type in one request (the form both the service and the local cloud
 * accept for any size). A file sent to the phone carries its expiry as the custom metadata `expireAt`,
 * which the local cloud enforces; on Firebase the bucket's lifecycle rule does.
 */
export async function uploadObject(path: string, bytes: Uint8Array, contentType: string): Promise<void> {
  const expireAt = sendFileExpireAt(path, signedInUid());
  await uploadBytes(ref(cloud().storage, path), bytes, {
    contentType,
    ...(expireAt ? { customMetadata: { expireAt } } : {}),
  });
}

/** Every object path under a folder, however deep. */
export async function listObjectsUnder(folder: string): Promise<string[]> {
  const paths: string[] = [];
  const walk = async (at: StorageReference): Promise<void> => {
    const page = await listAll(at);
    paths.push(...page.items.map((item) => item.fullPath));
    for (const prefix of page.prefixes) await walk(prefix);
  };
  await walk(ref(cloud().storage, folder));
  return paths;
}

export async function objectDownloadUrl(path: string): Promise<string> {
  return getDownloadURL(ref(cloud().storage, path));
}

export async function deleteObjectAt(path: string): Promise<void> {
  await deleteObject(ref(cloud().storage, path));
}

/** Deletes an object; one that is already gone counts as deleted. */
export async function deleteObjectIfPresent(path: string): Promise<void> {
  try {
    await deleteObject(ref(cloud().storage, path));
  } catch (err) {
    if ((err as { code?: unknown } | null)?.code !== "storage/object-not-found") throw err;
  }
}
