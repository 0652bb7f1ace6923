// A focused text field's caret blinks for as long as the field keeps focus, and every blink is a
// display frame: a prompt field left focused in a visible window costs the page two frames a second
// for as long as nobody types. After a while without use the field rests (read-only: no caret, no
// blink, focus and selection kept where they were) and the next key, click or paste wakes it before
// that input reaches it. Desktop toolkits stop the blink after a while in the same way.

export interface RestTimer {
  /** Calls `fn` once after `ms`, unless the returned function is called first. */
  after(ms: number, fn: () => void): () => void;
}

export interface RestingField {
  readOnly: boolean;
}

export const kCaretRestAfterMs = 30_000;

export class CaretRest {
  private cancel: (() => void) | null = null;
  private resting: RestingField | null = null;

  constructor(
    private readonly timer: RestTimer,
    private readonly restAfterMs = kCaretRestAfterMs,
  ) {}

  /** The field has focus and was just used (or focused): its caret blinks again, and rests later. */
  used(field: RestingField): void {
    this.wake();
    this.cancel?.();
    this.cancel = null;
    // A field that is read-only for its own reasons is left alone.
    if (field.readOnly) return;
    this.cancel = this.timer.after(this.restAfterMs, () => {
      this.cancel = null;
      field.readOnly = true;
      this.resting = field;
    });
  }

  /** Focus left the field: nothing to rest any more. */
  left(): void {
    this.cancel?.();
    this.cancel = null;
    this.wake();
  }

  private wake(): void {
    if (!this.resting) return;
    this.resting.readOnly = false;
    this.resting = null;
  }

  get waiting(): boolean {
    return this.cancel !== null;
  }
}
