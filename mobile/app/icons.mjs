// The app icons, drawn here so the repository holds no binary images: a rounded square in the accent
// colour with a white prompt chevron, as PNG (RGBA, one zlib stream). The maskable variant keeps the
// chevron inside the middle 80 % that launchers never crop.
import { deflateSync } from "node:zlib";

const kAccent = [0xb0, 0x50, 0x2c];

function crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** Distance from (x, y) to the segment (ax, ay)-(bx, by). */
function segmentDistance(x, y, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - ax - t * dx, y - ay - t * dy);
}

export function iconPng(size, { maskable = false } = {}) {
  const radius = maskable ? 0 : size * 0.22;
  const scale = maskable ? 0.62 : 0.8;
  const c = size / 2;
  const s = size * scale;
  // A ">" and an underscore: a prompt waiting for the next line.
  const strokes = [
    [c - s * 0.28, c - s * 0.26, c + s * 0.02, c],
    [c + s * 0.02, c, c - s * 0.28, c + s * 0.26],
    [c + s * 0.1, c + s * 0.27, c + s * 0.32, c + s * 0.27],
  ];
  const width = s * 0.055;
  const raw = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    for (let x = 0; x < size; x++) {
      const px = x + 0.5;
      const py = y + 0.5;
      const cx = Math.min(Math.max(px, radius), size - radius);
      const cy = Math.min(Math.max(py, radius), size - radius);
      const inside = radius === 0 || Math.hypot(px - cx, py - cy) <= radius;
      const onStroke = strokes.some(([ax, ay, bx, by]) => segmentDistance(px, py, ax, ay, bx, by) <= width);
      const o = y * (size * 4 + 1) + 1 + x * 4;
      const [r, g, b] = onStroke ? [255, 255, 255] : kAccent;
      raw[o] = r;
      raw[o + 1] = g;
      raw[o + 2] = b;
      raw[o + 3] = inside ? 255 : 0;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}
