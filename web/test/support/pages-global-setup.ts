import type { TestProject } from "vitest/node";
// @ts-expect-error plain JavaScript module shared with the benchmark
import { serveDist } from "../../scripts/serve-dist.mjs";

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

/** Serves the built interface on 127.0.0.1 for every page test. */
export default async function setup(project: TestProject) {
  const server = await serveDist();
  project.provide("baseUrl", server.url);
  return () => server.close();
}
