export declare const CORES_PER_BROWSER: number;
export declare const BYTES_PER_BROWSER: number;
export declare function cgroupCores(root?: string): number;
export declare function idleCores(machine?: {
  cores?: number;
  quota?: number;
  processors?: number;
  load?: number;
}): number;
export declare function testsAtOnce(machine?: { idle?: number }): number;
export declare function browsersAtOnce(machine?: { idle?: number; memory?: number }): number;
