import { createContext, useContext } from "react";
import { defaultApi, type Api } from "./client";

export const ApiContext = createContext<Api>(defaultApi);

export function useApi(): Api {
  return useContext(ApiContext);
}
