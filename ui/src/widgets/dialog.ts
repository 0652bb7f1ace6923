// The one shared modal. Every text goes in through textContent or DOM properties: labels, values and
// messages come from users and the cloud. Opening a dialog takes the overlay over; an earlier dialog
// that was still open never resolves.
import { translate } from "../i18n";

export { escapeHtml } from "../logic/escapeHtml";

export interface FormField {
  label: string;
  value?: string;
  placeholder?: string;
  /** Adds a button beside the field that fills it with a folder the user picks (null: none picked). */
  chooseFolder?: (title: string, current: string) => Promise<string | null>;
  /** Typed text is hidden (passwords). */
  secret?: boolean;
}

export interface FormDialogOptions {
  title?: string;
  fields?: FormField[];
  message?: string;
  confirmText?: string;
  cancelText?: string;
  /** The confirming action removes or stops something: it looks like it. */
  danger?: boolean;
}

interface DialogParts {
  overlay: HTMLElement;
  title: HTMLElement;
  body: HTMLElement;
  actions: HTMLElement;
}

function parts(): DialogParts {
  const get = (id: string): HTMLElement => {
    const el = document.getElementById(id);
    if (!el) throw new Error(`${id} missing`);
    return el;
  };
  return { overlay: get("dialog-overlay"), title: get("dialog-title"), body: get("dialog-body"), actions: get("dialog-actions") };
}

function open(title: string | undefined): DialogParts {
  const p = parts();
  p.title.textContent = title ?? "";
  p.body.replaceChildren();
  p.actions.replaceChildren();
  return p;
}

function messageBlock(message: string): HTMLElement {
  const block = document.createElement("div");
  block.className = "dialog-message";
  block.textContent = message;
  return block;
}

function actionButton(text: string, primary: boolean, onClick: () => void, danger = false): HTMLButtonElement {
  const button = document.createElement("button");
  button.className = primary ? "settings-btn settings-btn-primary" : "settings-btn";
  if (primary && danger) button.classList.add("danger");
  button.textContent = text;
  button.addEventListener("click", onClick);
  return button;
}

export function showFormDialog(options: FormDialogOptions): Promise<string[] | null> {
  const p = open(options.title);
  if (options.message) p.body.appendChild(messageBlock(options.message));
  const inputs: HTMLInputElement[] = [];
  for (const [index, field] of (options.fields ?? []).entries()) {
    const label = document.createElement("label");
    label.textContent = field.label;
    const input = document.createElement("input");
    input.id = `dialog-field-${index}`;
    label.htmlFor = input.id;
    input.type = field.secret ? "password" : "text";
    input.value = field.value ?? "";
    input.placeholder = field.placeholder ?? "";
    inputs.push(input);
    p.body.appendChild(label);
    const choose = field.chooseFolder;
    if (choose) {
      const row = document.createElement("div");
      row.className = "dialog-input-row";
      const pick = document.createElement("button");
      pick.className = "settings-btn";
      pick.textContent = "📂";
      pick.title = translate("a11y_choose_folder");
      pick.setAttribute("aria-label", pick.title);
      pick.addEventListener("click", () => {
        void choose(field.label, input.value).then((path) => {
          if (path) input.value = path;
        });
      });
      row.append(input, pick);
      p.body.appendChild(row);
    } else {
      p.body.appendChild(input);
    }
  }
  return new Promise((resolve) => {
    const close = (result: string[] | null): void => {
      p.overlay.classList.remove("open");
      resolve(result);
    };
    p.actions.append(
      actionButton(options.cancelText ?? translate("dialog_cancel"), false, () => close(null)),
      actionButton(options.confirmText ?? "OK", true, () => close(inputs.map((i) => i.value)), options.danger),
    );
    p.overlay.classList.add("open");
    inputs[0]?.focus();
  });
}

export interface ConfirmDialogOptions {
  title?: string;
  confirmText?: string;
  cancelText?: string;
  danger?: boolean;
}

export function showConfirmDialog(message: string, options: ConfirmDialogOptions = {}): Promise<boolean> {
  const p = open(options.title);
  p.body.appendChild(messageBlock(message));
  return new Promise((resolve) => {
    const close = (result: boolean): void => {
      p.overlay.classList.remove("open");
      resolve(result);
    };
    p.actions.append(
      actionButton(options.cancelText ?? translate("dialog_cancel"), false, () => close(false)),
      actionButton(options.confirmText ?? translate("dialog_confirm"), true, () => close(true), options.danger),
    );
    p.overlay.classList.add("open");
  });
}
