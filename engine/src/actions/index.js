// The relayed actions that this engine serves, by name.

export const actionHandlers = {};
