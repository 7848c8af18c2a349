import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// findBy*/waitFor wait for a condition; a loaded machine may take longer than the library's one second
// to reach it, and a generous bound only matters when the condition never comes.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});
