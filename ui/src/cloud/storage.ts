// Cloud Storage objects by path: read, upload, download address, delete.
import { deleteObject, getBytes, getDownloadURL, ref, uploadBytes } from "firebase/storage";
import { cloud } from "./cloudApp";

export async function readObject(path: string): Promise<Uint8Array> {
  return new Uint8Array(await getBytes(ref(cloud().storage, path)));
}

/**
 * Uploads bytes with a content type in one request (the form both the service and the local cloud
 * accept for any size).
 */
export async function uploadObject(path: string, bytes: Uint8Array, contentType: string): Promise<void> {
  await uploadBytes(ref(cloud().storage, path), bytes, { contentType });
}

export async function objectDownloadUrl(path: string): Promise<string> {
  return getDownloadURL(ref(cloud().storage, path));
}

export async function deleteObjectAt(path: string): Promise<void> {
  await deleteObject(ref(cloud().storage, path));
}
