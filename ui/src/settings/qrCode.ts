// A QR code as SVG, drawn from the module matrix of the `qrcode` package: one path of dark squares
// with the quiet zone the standard asks for, so phones' cameras read it from the screen.
import { create } from "qrcode";

const kSvg = "http://www.w3.org/2000/svg";
const kQuietZone = 4;

export function qrCodeSvg(text: string, label: string): SVGSVGElement {
  const { modules } = create(text, { errorCorrectionLevel: "M" });
  const side = modules.size + 2 * kQuietZone;
  let d = "";
  for (let row = 0; row < modules.size; row++) {
    for (let col = 0; col < modules.size; col++) {
      if (modules.get(row, col)) d += `M${col + kQuietZone} ${row + kQuietZone}h1v1h-1z`;
    }
  }
  const svg = document.createElementNS(kSvg, "svg");
  svg.setAttribute("viewBox", `0 0 ${side} ${side}`);
  svg.setAttribute("role", "img");
  svg.setAttribute("aria-label", label);
  svg.setAttribute("shape-rendering", "crispEdges");
  const background = document.createElementNS(kSvg, "rect");
  background.setAttribute("width", String(side));
  background.setAttribute("height", String(side));
  background.setAttribute("fill", "#fff");
  const dark = document.createElementNS(kSvg, "path");
  dark.setAttribute("d", d);
  dark.setAttribute("fill", "#000");
  svg.append(background, dark);
  return svg;
}
