/** A rule of the workflow model failed; the message is shown to the user unchanged. */
export class WorkflowError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "WorkflowError";
  }
}
