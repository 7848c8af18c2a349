import { parseUserJson } from "@vorlane/model";

// Every file that the user hands to the interface is read here: measured before it is read, read whole,
// decoded as UTF-8 and parsed as JSON. A failure at any step refuses the file before anything is
// imported.

export const FILE_UNREADABLE = "Fichier vide ou illisible.";
export const FILE_NOT_UTF8 = "Fichier illisible : enregistrez-le en UTF-8.";

export type JsonFileLimit = { maxBytes: number; tooLarge: string };

const strictUtf8 = new TextDecoder("utf-8", { fatal: true });

/**
 * The bytes of a chosen file. What the browser cannot read (a folder, a pipe, a device) fails or reads
 * as nothing, like an empty file: none of them holds anything to import.
 */
async function fileBytes(file: Blob): Promise<ArrayBuffer> {
  let bytes: ArrayBuffer;
  try {
    bytes = await file.arrayBuffer();
  } catch {
    throw new Error(FILE_UNREADABLE);
  }
  if (bytes.byteLength === 0) throw new Error(FILE_UNREADABLE);
  return bytes;
}

function utf8Text(bytes: ArrayBuffer): string {
  try {
    return strictUtf8.decode(bytes);
  } catch {
    throw new Error(FILE_NOT_UTF8);
  }
}

/**
 * Reads a chosen file as the JSON value it holds. Fails with `limit.tooLarge` over `limit.maxBytes`
 * (before it is read), with a French sentence when it cannot be read or is not UTF-8, with the nesting
 * message, or with the parser's message.
 */
export async function readJsonFile(file: Blob, limit: JsonFileLimit): Promise<unknown> {
  if (file.size > limit.maxBytes) throw new Error(limit.tooLarge);
  return parseUserJson(utf8Text(await fileBytes(file)));
}
