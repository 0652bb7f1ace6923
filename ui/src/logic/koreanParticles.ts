// Korean particles depend on the word before them: "프로젝트를" but "앱을". Texts with a value in front
// of a particle write both forms ("{name}을(를)"); once the value is known the right one is kept. A value
// ending in a digit is read as Korean reads the digit ("1.0.200" ends in 영); a word ending in any other
// character keeps both forms, since its reading is not known ("phone" is 폰, "cafe" 카페).

const kPairs: Readonly<Record<string, readonly [string, string]>> = {
  "을(를)": ["을", "를"],
  "이(가)": ["이", "가"],
  "은(는)": ["은", "는"],
  "과(와)": ["과", "와"],
  "와(과)": ["과", "와"],
  "(으)로": ["으로", "로"],
};

const kParticle = /(을\(를\)|이\(가\)|은\(는\)|과\(와\)|와\(과\)|\(으\)로)/;

// How Korean reads each digit: 영 일 이 삼 사 오 육 칠 팔 구.
const kDigitSyllables = "영일이삼사오육칠팔구";

/** The final consonant index of a Hangul syllable or a digit's reading (0 = none), or null otherwise. */
function finalConsonant(ch: string): number | null {
  const read = /^[0-9]$/.test(ch) ? (kDigitSyllables[Number(ch)] ?? ch) : ch;
  const code = read.codePointAt(0) ?? 0;
  if (code < 0xac00 || code > 0xd7a3) return null;
  return (code - 0xac00) % 28;
}

/** The particle written after `word`, chosen from the combined form `both`. */
export function particleAfter(word: string, both: string): string {
  const pair = kPairs[both];
  const last = [...word.trimEnd().replace(/["'”’)\]]+$/u, "")].pop() ?? "";
  const final = finalConsonant(last);
  if (!pair || final === null) return both;
  // "로" also follows a final ㄹ (index 8): "파일로", not "파일으로".
  if (both === "(으)로") return final === 0 || final === 8 ? pair[1] : pair[0];
  return final === 0 ? pair[1] : pair[0];
}

/** Substitutes one value and fixes the particle written right after its placeholder, if any. */
export function withParticle(value: string, following: string): { value: string; rest: string } {
  const match = kParticle.exec(following);
  if (!match || match.index !== 0) return { value, rest: following };
  return { value: value + particleAfter(value, match[0]), rest: following.slice(match[0].length) };
}
