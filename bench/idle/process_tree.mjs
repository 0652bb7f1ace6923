// The program's process tree as /proc shows it: its members, their CPU time and their memory.
import fs from 'node:fs';

// The fields of /proc/PID/stat after the command name (state first), or null once the process is gone.
export function statFields(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}

// Every process whose group is the program's (the launcher starts it as a group leader).
export function treePids(groupId) {
  return fs
    .readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name) && Number(statFields(name)?.[2]) === groupId)
    .map(Number);
}

export function cpuTicks(pids) {
  let total = 0;
  for (const pid of pids) {
    const fields = statFields(pid);
    if (fields) total += Number(fields[11]) + Number(fields[12]); // utime + stime
  }
  return total;
}

export function memoryMb(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // exited
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}
