#!/usr/bin/python3
# Writes ../xp_tables.cpp, the constant tables of the description library,
# from the engine's code tables (ch2codes.inc), the S-57 catalogue files of
# the gdal-data package and the texts of xp_texts_en.py and xp_texts_tr.py.
# Run it from any folder: /usr/bin/python3 xp_tables_gen.py
import csv
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from xp_texts_en import (CUISINES, LAYER_GROUPS, LOWER_CLASSES, LOWER_LABELS, PHRASES, SERVICES, STARS,
                         SUBSERVICES, WEEKDAYS)
from xp_phrases_tr import phrase_table
from xp_texts_tr import CATEGORY, TR

ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
CATALOGUE = "/usr/share/gdal/"

BLOCKS = """BCNSHP 3/7, BOYSHP 10/8, BUISHP 18/9, CAT_TS 27/3, CATTSS 30/2, CATACH 32/9, CATAIR 41/8,
CATBRG 49/12, CATBUA 61/6, CATCAM 67/4, CATCAN 71/3, CATCBL 74/6, CATCHP 80/1, CATCOA 81/10, CATCON 91/2,
CATCOV 93/2, CATCRN 95/5, CATCTR 100/7, CATDAM 107/3, CATDIS 110/4, CATDOC 114/2, CATDPG 116/6, CATFIF 122/4,
CATFNC 126/4, CATFOG 130/10, CATFOR 140/5, CATFRY 145/3, CATGAT 148/5, CATHAF 153/11, CATHLK 164/5,
CATICE 169/8, CATINB 177/2, CATLAM 179/4, CATLIT 183/20, CATLMK 203/20, CATLND 223/19, CATMFA 242/4,
CATMOR 246/7, CATMPA 253/6, CATNAV 259/3, CATOBS 262/9, CATOFP 271/10, CATOLB 281/2, CATPIL 283/3,
CATPIP 286/6, CATPLE 292/4, CATPRA 296/9, CATPYL 305/5, CATQUA 310/6, CATRAS 316/2, CATREA 318/25,
CATROS 343/14, CATRSC 357/6, CATRTB 363/3, CATRUN 366/2, CATSCF 368/31, CATSEA 399/53, CATSIL 452/4,
CATSIT 456/9, CATSIW 465/14, CATSLC 479/16, CATSLO 495/7, CATSPM 502/52, CATTRK 554/2, CATVEG 556/22,
CATWAT 578/5, CATWED 583/4, CATWRK 587/5, CATZOC 592/6, COLOUR 598/13, COLPAT 611/6, CONDTN 617/5,
CONRAD 622/3, CONVIS 625/2, DUNITS 627/4, EXCLIT 631/4, EXPSOU 635/3, FUNCTN 638/42, HORDAT 680/131,
HUNITS 811/2, JRSDTN 813/3, LITCHR 816/29, LITVIS 845/8, MARSYS 853/10, NATCON 863/9, NATQUA 872/10,
NATSUR 882/18, PRODCT 900/22, PUNITS 922/4, QUASOU 926/11, RESTRN 937/15, SIGGEN 952/4, STATUS 956/18,
TECSOU 974/14, TOPSHP 988/33, TRAFIC 1021/4, VERDAT 1025/29, WATLEV 1054/6, admtyp 1060/13, catbld 1073/60,
catman 1133/5, catroa 1138/10, catrwy 1148/3, catstt 1151/9, cattrn 1160/9, cldend 1169/5, cldstr 1174/5,
fertyp 1179/2, frclas 1181/10, istoll 1191/2, lfttpe 1193/6, negrst 1199/5, netcls 1204/4, posrst 1208/5,
rdunit 1213/3, rghtpe 1216/6, spcrst 1222/2, wayfrm 1224/15, navpur 1239/4, subcat 1243/1, catser 1244/54,
catsub 1298/27, cloday 1325/7"""

LETTERS = {
    "A": "DATEND DATSTA NATION PEREND PERSTA RADWAL RYRMGV SHIPAM SURSTA SUREND zipcde",
    "B": "COMCHA SIGGRP SIGSEQ", "D": "dspcnt", "F": "realen", "G": "atrb1 atrb2", "H": "VALACM VALMAG",
    "I": "ofsetx ofsety", "K": "ELEVAT POSACC", "M": "DRVAL1 DRVAL2 VALDCO VALSOU", "N": "grnend grnmai grnstr",
    "O": "MLTYLT avrspd sourid spdlim",
    "J": "BURDEP CURVEL ESTRNG HEIGHT HORACC HORCLR HORLEN HORWID ICEFAC LIFCAP ORIENT RADIUS SECTR1 SECTR2 "
         "SIGPER SOUACC VALLMA VALMXR VALNMR VERACC VERCCL VERCLR VERCOP VERCSA VERLEN",
    "P": "CSCALE SIGFRQ lftzip lftzp4 rghzip rghzp4 uniqid close1 close2 imgfil open_1 open_2",
    "S": "fropen lftfnr lftlnr rdopen rghfnr rghlnr celnum e_mail faxnum frenum telnum websit",
    "T": "CALSGN INFORM OBJNAM PILDST abrchr admnam gpsacc gpsqty gpssou yrsunk surnam brands flpath prclst "
         "refnam strnam citynm county stanam",
}

LANGS = [("English", "en"), ("French", "fr"), ("Spanish", "es"), ("German", "de"), ("Italian", "it")]
ROW_RENAME = {"UWTROC": "Underwater/awash rock"}


def read_csv(name):
    with open(CATALOGUE + name, encoding="latin-1", newline="") as f:
        return list(csv.DictReader(f, escapechar="\\"))


def cap(s):
    return s[:1].upper() + s[1:]


def c_string(s):
    out = '"'
    for ch in s.encode("latin-1"):
        if ch == 0x22 or ch == 0x5C:
            out += "\\" + chr(ch)
        elif 32 <= ch < 127:
            out += chr(ch)
        else:
            out += "\\%03o" % ch
    return out + '"'


def main():
    inc = open(os.path.join(ROOT, "chart_sdk/engine/ch2codes.inc")).read()
    engine_attrs = {int(m[0]): (m[1], m[2], int(m[3]), int(m[4]), int(m[5]))
                    for m in re.findall(r"CH2_ATTR\((\d+), \"([^\"]*)\", '(.)', (\d+), (\d+), (-?\d+)\)", inc)}
    engine_texts = {int(m[0]): re.sub(r"\\(.)", r"\1", m[1]) for m in re.findall(r'CH2_TEXT\((\d+), "((?:[^"\\]|\\.)*)"\)', inc)}
    # engine_classes: class row (the code features carry) -> (acronym, layer id)
    engine_classes = {}
    for m in re.findall(r'CH2_CLASS\((\d+), "([^"]*)", "[^"]*", (\d+), (\d+),', inc):
        engine_classes[int(m[0])] = (m[1], int(m[3]))

    g_attrs = {r["Acronym"]: r for r in read_csv("s57attributes.csv")}
    g_values = {}
    for r in read_csv("s57expectedinput.csv"):
        g_values.setdefault(r["Code"], {})[int(r["ID"])] = r["Meaning"]
    g_classes = {r["Acronym"]: r["ObjectClass"] for r in read_csv("s57objectclasses.csv")}

    blocks = [(a, int(k), int(n)) for a, k, n in re.findall(r"(\w+) (\d+)/(\d+)", BLOCKS)]
    acr_code = {v[0]: c for c, v in engine_attrs.items() if c <= 226}

    # English value texts of each enumerated key.
    key_text = {}
    for a, first, n in blocks:
        for v in range(1, n + 1):
            if a == "catser":
                t = SERVICES[v - 1]
            elif a == "catsub":
                t = SUBSERVICES[v - 1]
            elif a == "cloday":
                t = WEEKDAYS[v - 1]
            elif a.isupper():
                name = g_values.get(g_attrs[a]["Code"], {}).get(v, "")
                t = ""
                if name:
                    e = engine_texts.get(engine_attrs[acr_code[a]][4] + v - 1, "")
                    t = e if e.lower() == name.lower() or (a, v) == ("BCNSHP", 2) else cap(name)
            else:
                t = "Category %d" % v
            key_text[first + v - 1] = t

    # System-text rows (1-based) and the key table.
    rows = [None] * 1513
    keys = [0] * 1686
    rows[1], rows[2], rows[3] = "ERROR TEXT (ENGLISH)", "Data not available", "Unknown"
    keys[0], keys[1], keys[2] = 1, 2, 3
    rows[1376], rows[1377] = "", "ILLEGAL"
    row = 4
    catsub_first = [k for a, k, n in blocks if a == "catsub"][0]
    catser_first = [k for a, k, n in blocks if a == "catser"][0]
    cloday_first = [k for a, k, n in blocks if a == "cloday"][0]
    for k in range(3, catser_first):
        if key_text[k]:
            rows[row] = key_text[k]
            keys[k] = row
            row += 1
        else:
            keys[k] = 1376
    for k in range(catsub_first, catsub_first + len(SUBSERVICES)):
        rows[row] = key_text[k]
        keys[k] = row
        row += 1
    assert row <= 1201, row
    for r in range(row, 1201):
        rows[r] = ""
    category = LAYER_GROUPS[:]
    for i, s in enumerate(SERVICES):
        keys[catser_first + i] = 1378 + len(category)
        category.append(s)
    assert len(category) == 98 and category[30] == "Rocks"
    for i, s in enumerate(category):
        rows[1378 + i] = s
    vocabulary = STARS + CUISINES
    for i, s in enumerate(WEEKDAYS):
        keys[cloday_first + i] = 1476 + len(vocabulary)
        vocabulary.append(s)
    assert len(vocabulary) == 35
    for i, s in enumerate(vocabulary):
        rows[1476 + i] = s
    rows[1511], rows[1512] = "Port Service Guide", "Panoramic Photo"
    # Classes.
    for c in range(0, 160):
        if c == 0:
            t = "Invalid feature"
        else:
            acr = engine_classes[c][0]
            t = ROW_RENAME.get(acr, g_classes.get(acr, acr))
        rows[1201 + c] = t
        keys[1332 + 2 * c], keys[1333 + 2 * c] = 1201 + c, 1376
    for c in range(200, 217):
        r = {214: 1511, 215: 1512, 216: 1375}.get(c, 1361 + c - 200)
        if c <= 213:
            rows[r] = LOWER_CLASSES[c]
        keys[1252 + 2 * c], keys[1253 + 2 * c] = r, 1376
    rows[1375] = "Unknown code"
    assert all(r is not None for r in rows[1:]), [i for i, r in enumerate(rows) if r is None][:5]
    assert all(k != 0 for k in keys)

    # Attribute labels, codes 0-227.
    labels = [""]
    for c in range(1, 228):
        acr = engine_attrs[c][0] if c <= 226 else ""
        if acr.isupper():
            labels.append(g_attrs[acr]["Attribute"])
        elif acr:
            labels.append(LOWER_LABELS[acr])
        else:
            labels.append("")

    # Library attribute encoding table.
    letter_of = {a: l for l, names in LETTERS.items() for a in names.split()}
    for a, _, _ in blocks:
        letter_of[a] = "L" if engine_attrs[acr_code[a]][1] == "L" else "E"
    first_key = {a: k for a, k, _ in blocks}
    enc = []
    for r in range(261):
        if 1 <= r <= 226:
            acr, eletter, unit, qual, div = engine_attrs[r]
            letter = letter_of[acr]
            assert letter == eletter, (acr, letter, eletter)
            k = first_key[acr] if letter in "EL" else (div if letter in "HJKMNOIP" else 0)
            enc.append((acr, r, letter, unit, qual, k))
        elif r == 227:
            enc.append(("", 227, "", 0, 0, 0))
        else:
            enc.append(("", r if r == 0 else 0, "", 0, 0, 0))

    # Layer codes of classes 1-215.
    layers = []
    for c in range(1, 216):
        if 160 <= c <= 199 or c not in engine_classes:
            layers.append(255)
        else:
            layers.append({77: 160, 200: 255, 212: 76}.get(c, engine_classes[c][1]))

    def tr(lang, s):
        if lang == "en" or s == "":
            return s
        if s.startswith("Category ") and s[9:].isdigit():
            return CATEGORY[lang] + s[8:]
        return TR[lang].get(s, s)

    out = []
    w = out.append
    w("// Generated by tools/xp_tables_gen.py: edit the texts there, not here.")
    w("// The constant tables of the description library: per language the")
    w("// phrase, attribute-label and system-text tables (ISO 8859-1), the key")
    w("// tables into them, the attribute encoding table and the layer codes.")
    w('#include "chart_sdk/descriptions/xp_mlang.h"')
    w('#include "chart_sdk/descriptions/xp_s57cd.h"')
    w("")
    for name, lang in LANGS:
        ph = PHRASES if lang == "en" else phrase_table(lang)
        w("const XP_PHRASE_TABLE xp_%sTable = {" % name)
        for p in ph:
            w("    %s," % c_string(p))
        w("};")
        w("const XP_ATTRIBUTE_TABLE xp_%sAttributeTable = {" % name)
        for p in labels:
            w("    %s," % c_string(tr(lang, p)))
        w("};")
        w("const XP_SYSTEM_TEXT_TABLE xp_%sSystemTextResourcesTable = {" % name)
        for r in range(1, 1513):
            w("    %s," % c_string(tr(lang, rows[r])))
        w("};")
        w("")
    w("const S32 xp_SystemTextResourcesLL[XP_SYSTEM_TEXT_KEYS] = {")
    for i in range(0, len(keys), 12):
        w("    " + ", ".join(str(k) for k in keys[i:i + 12]) + ",")
    w("};")
    w("const S32 LLextendS57AttributeEncodingTextTable[XP_ATTRIBUTE_CODES] = {")
    lab = [c + 1 if c <= 227 else 0 for c in range(261)]
    for i in range(0, 261, 16):
        w("    " + ", ".join(str(k) for k in lab[i:i + 16]) + ",")
    w("};")
    w("const UCHAR xp_sglAttributeEncodingTable[XP_ATTRIBUTE_CODES][XP_ENCODING_ROW_BYTES] = {")
    for acr, code, letter, unit, qual, k in enc:
        a = [ord(ch) for ch in acr] + [0] * (8 - len(acr))
        b = a + [code & 0xFF, code >> 8, ord(letter) if letter else 0, unit, qual, 0, k & 0xFF, (k >> 8) & 0xFF]
        w("    {" + ", ".join(str(x) for x in b) + "}, // " + (acr or "-"))
    w("};")
    w("const UCHAR xp_LayerCodes[XP_LAYER_CODE_CLASSES] = {")
    for i in range(0, 215, 16):
        w("    " + ", ".join(str(k) for k in layers[i:i + 16]) + ",")
    w("};")
    open(os.path.join(ROOT, "chart_sdk/descriptions/xp_tables.cpp"), "w", encoding="ascii").write("\n".join(out) + "\n")


main()
