import assert from "node:assert/strict";
import { test } from "node:test";
import { particleAfter } from "./koreanParticles";

test("a Korean particle follows the sound the word before it ends in", () => {
  const cases: Array<[string, string, string]> = [
    ["프로젝트", "을(를)", "를"],
    ["앱", "을(를)", "을"],
    ['"웹사이트"', "이(가)", "가"],
    ['"백엔드"', "이(가)", "가"],
    ['"서버"', "은(는)", "는"],
    ['"클라이언트 앱"', "이(가)", "이"],
    ["파일", "(으)로", "로"],
    ["폴더", "(으)로", "로"],
    ["집", "(으)로", "으로"],
    ["1.0.200", "을(를)", "을"],
    ["v2", "을(를)", "를"],
    ["7", "(으)로", "로"],
    ["3", "(으)로", "으로"],
    ["my-app", "을(를)", "을(를)"],
    ["user@example.com", "(으)로", "(으)로"],
    ["", "을(를)", "을(를)"],
  ];
  for (const [word, both, expected] of cases) assert.equal(particleAfter(word, both), expected, `${word} + ${both}`);
});

test("Korean texts keep the particle that fits the value put in, quoted or not", async () => {
  const { setLanguage, translate } = await import("../i18n/index");
  setLanguage("ko");
  try {
    assert.equal(translate("settings_project_added", { name: "웹사이트" }), '프로젝트 "웹사이트"가 추가되었습니다');
    assert.equal(translate("settings_project_added", { name: "백엔드 앱" }), '프로젝트 "백엔드 앱"이 추가되었습니다');
    assert.equal(translate("settings_project_added", { name: "my-app" }), '프로젝트 "my-app"이(가) 추가되었습니다');
    assert.equal(translate("log_signed_in", { email: "{name}" }), "{name}(으)로 로그인됨", "a value is never expanded again");
  } finally {
    setLanguage("en");
  }
});
