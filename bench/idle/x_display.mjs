// A private X display (Xvfb) for the benchmark, and the one thing it needs a window manager for:
// asking a program's window to close, as the window's close button does. There is no window manager
// on the display, so the request goes out here: the WM_DELETE_WINDOW client message of the X protocol,
// sent over the display's socket with no client library.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts Xvfb on the first free display number from 90 on; resolves once its socket accepts.
export async function startXvfb() {
  for (let number = 90; number < 140; number++) {
    if (fs.existsSync(`/tmp/.X${number}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${number}`)) continue;
    const server = spawn('Xvfb', [`:${number}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    const socket = `/tmp/.X11-unix/X${number}`;
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline && server.exitCode === null && !fs.existsSync(socket)) await sleep(50);
    if (fs.existsSync(socket)) {
      return {
        display: `:${number}`,
        stop: () => {
          server.kill('SIGTERM');
        },
      };
    }
    server.kill('SIGKILL');
  }
  throw new Error('no free X display number for Xvfb');
}

// The top-level windows of a process, by the _NET_WM_PID property Qt sets on them.
export function windowsOf(display, pid) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
      env: { ...process.env, DISPLAY: display },
    });
    return out.toString().trim().split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// One X protocol connection with just enough of the protocol for the close request.
class XConnection {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.failure = null;
    this.wake = () => {};
    socket.on('data', (data) => {
      this.buffer = Buffer.concat([this.buffer, data]);
      this.wake();
    });
    socket.on('error', (error) => {
      this.failure = error;
      this.wake();
    });
    socket.on('close', () => {
      this.failure ??= new Error('the X server closed the connection');
      this.wake();
    });
  }

  async read(length) {
    while (this.buffer.length < length) {
      if (this.failure) throw this.failure;
      await new Promise((resolve) => (this.wake = resolve));
    }
    const chunk = this.buffer.subarray(0, length);
    this.buffer = this.buffer.subarray(length);
    return chunk;
  }

  static async open(display) {
    const socket = net.createConnection(`/tmp/.X11-unix/X${display.replace(/^:/, '').split('.')[0]}`);
    await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
    const connection = new XConnection(socket);
    // Set-up: little-endian, protocol 11.0, no authorisation (Xvfb started without an auth file).
    const setup = Buffer.alloc(12);
    setup.write('l', 0, 'latin1');
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const head = await connection.read(8);
    if (head[0] !== 1) throw new Error('the X server refused the connection');
    await connection.read(head.readUInt16LE(6) * 4);
    return connection;
  }

  // The reply to a request, skipping events and errors that arrive before it.
  async reply() {
    for (;;) {
      const packet = await this.read(32);
      if (packet[0] === 1) {
        await this.read(packet.readUInt32LE(4) * 4);
        return packet;
      }
      if (packet[0] === 0) throw new Error(`X error ${packet[1]}`);
    }
  }

  async internAtom(name) {
    const padded = Math.ceil(name.length / 4) * 4;
    const request = Buffer.alloc(8 + padded);
    request[0] = 16; // InternAtom
    request.writeUInt16LE(2 + padded / 4, 2);
    request.writeUInt16LE(name.length, 4);
    request.write(name, 8, 'latin1');
    this.socket.write(request);
    return (await this.reply()).readUInt32LE(8);
  }

  sendClientMessage(window, type, data) {
    const request = Buffer.alloc(44);
    request[0] = 25; // SendEvent, not propagated, no event mask: to the window's own client
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request[12] = 33; // ClientMessage
    request[13] = 32; // format: 32-bit items
    request.writeUInt32LE(window, 16);
    request.writeUInt32LE(type, 20);
    data.forEach((item, i) => request.writeUInt32LE(item, 24 + 4 * i));
    this.socket.write(request);
  }

  close() {
    this.socket.end();
  }
}

// Asks each of the windows to close, as a window manager does for the close button.
export async function requestClose(display, windows) {
  const connection = await XConnection.open(display);
  try {
    const protocols = await connection.internAtom('WM_PROTOCOLS');
    const deleteWindow = await connection.internAtom('WM_DELETE_WINDOW');
    for (const window of windows) connection.sendClientMessage(window, protocols, [deleteWindow, 0]);
    await connection.internAtom('WM_PROTOCOLS'); // a round trip: the server has passed the messages on
  } finally {
    connection.close();
  }
}
