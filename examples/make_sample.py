# SPDX-License-Identifier: ISC
"""Writes the sample question collection: invented questions, Shift-JIS encoded.

usage: python3 examples/make_sample.py FOLDER

The files land in FOLDER/DATA2/QUEST as on the old media: qd0.dat, qd2.dat
and qdN.dat, so qd1.dat is a gap; qd0.dat has an end record with one more
record behind it that is never listed.
"""

import os
import sys

HEADER = "サンプル問題集".encode("cp932").ljust(112, b"\0")


def field(text, width):
    data = text.encode("cp932")
    if len(data) > width:
        sys.exit("too long for %d bytes: %s" % (width, text))
    return data.ljust(width, b"\0")


def record(question, right, *wrong):
    return field(question, 128) + field(right, 32) + b"".join(field(w, 32) for w in wrong)


END = b"\0" * 256

FILES = {
    "QD0.DAT": [
        record("日本でいちばん高い山はどれですか。", "富士山", "北岳", "槍ヶ岳", "浅間山"),
        record("一週間は何日ですか。", "七日", "五日", "十日", "六日"),
        record("水が凍る温度は、一気圧で摂氏何度ですか。", "０度", "１０度", "マイナス１０度", "１００度"),
        END,
        record("この問題は終わりの記録の後にあるので表示されません。", "正解", "誤り", "誤り", "誤り"),
    ],
    "QD2.DAT": [
        record("虹の色は、日本ではふつう何色とされていますか。", "七色", "三色", "五色", "十二色"),
        record("「いろは歌」の最初の三文字はどれですか。", "いろは", "あいう", "かきく", "さしす"),
    ],
    "QDN.DAT": [
        record("十進数の２５６を十六進数で書くとどれですか。", "100", "FF", "256", "1000"),
        record("フロッピーディスクの大きさとして使われたのはどれですか。", "3.5インチ", "4インチ", "6インチ", "9インチ"),
    ],
}


def main():
    folder = os.path.join(sys.argv[1], "DATA2", "QUEST")
    os.makedirs(folder, exist_ok=True)
    for name, records in FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(HEADER + b"".join(records))


if __name__ == "__main__":
    main()
