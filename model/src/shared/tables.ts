/**
 * The value that a table keyed by the documents' names and ids holds under `key` itself: never one that
 * every object inherits (`constructor`, `__proto__`, `toString`...), since those are valid ids and names.
 */
export function ownValue<T>(table: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}
