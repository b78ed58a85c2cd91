package com.corvexa.tools.console;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/** The zone set file checks and the WWN forms, run by ctest (exit 1 on the first failed check). */
public final class ZoneSetFileTest {
    private static List<String> problems(String json) {
        try {
            ZoneSetFile.check(json);
            return Collections.emptyList();
        } catch (ZoneSetFile.Invalid e) {
            return e.problems;
        }
    }

    private static String oneZone(String members) {
        return "{\"name\": \"zs1\", \"zones\": [{\"name\": \"z1\", \"members\": " + members + "}]}";
    }

    private static String zoneOf(int members) {
        StringBuilder b = new StringBuilder("[");
        for (int i = 0; i < members; i++) {
            b.append(i == 0 ? "" : ",").append(String.format("\"%016X\"", 0x2100000000000000L + i));
        }
        return b.append("]").toString();
    }

    public static void main(String[] args) throws Exception {
        // WWN forms: what is accepted and what it becomes.
        String[][] wwns = {
            {"210000E08B0A1B2C", "210000E08B0A1B2C"}, {"210000e08b0a1b2c", "210000E08B0A1B2C"},
            {"0x210000e08b0a1b2c", "210000E08B0A1B2C"}, {"21:00:00:e0:8b:0a:1b:2c", "210000E08B0A1B2C"},
            {"21-00-00-E0-8B-0A-1B-2C", "210000E08B0A1B2C"}, {" 210000E08B0A1B2C ", "210000E08B0A1B2C"},
            {"21:00:00:e0:8b:0a:1b-2c", "null"}, {"210000E08B0A1B2", "null"}, {"210000E08B0A1B2C0", "null"},
            {"21000 0E08B0A1B2C", "null"}, {"21:0:00:e0:8b:0a:1b:2c0", "null"}, {"21000OE08B0A1B2C", "null"},
            {"", "null"}, {"\uff12\uff11000000000000000", "null"},
        };
        for (String[] c : wwns) {
            Checks.same("WwnText.normalize(" + c[0] + ")", c[1], WwnText.normalize(c[0]));
        }

        // A good file: members in the form the library reads back, the request shape, the encoded size.
        ZoneSetFile good = ZoneSetFile.check(oneZone("[\"21:00:00:e0:8b:0a:1b:2c\", \"01~004\", \"^0x010400\"]"));
        Checks.same("good members", "[210000E08B0A1B2C, 1~4, ^10400]", good.zones.get(0).members);
        Checks.same("good request", "[100000051E0A0000, zs1, [z1, [210000E08B0A1B2C, 1~4, ^10400]]]",
             good.request("100000051E0A0000"));
        Checks.same("good size", 12 + 12 + 3 * 12, good.encodedSize);

        // Every problem with its place, in file order.
        String[][] cases = {
            {oneZone("[\"nothex\"]"), "zone \"z1\", member 1: \"nothex\" is not a WWN (16 hex digits), a domain~port or a ^fabric address"},
            {oneZone("[\"210000E08B0A1B2C\", \"~\"]"), "zone \"z1\", member 2: \"~\": a domain~port member takes two decimal numbers, e.g. 1~4"},
            {oneZone("[\"^\"]"), "zone \"z1\", member 1: \"^\": a fabric address takes 1 to 6 hex digits after ^, e.g. ^10400"},
            {oneZone("[\"^1234567\"]"), "zone \"z1\", member 1: \"^1234567\": a fabric address takes 1 to 6 hex digits after ^, e.g. ^10400"},
            {oneZone("[\"1^2\"]"), "zone \"z1\", member 1: \"1^2\" is not a WWN (16 hex digits), a domain~port or a ^fabric address"},
            {oneZone("[\"1~4^\"]"), "zone \"z1\", member 1: \"1~4^\" is not a WWN (16 hex digits), a domain~port or a ^fabric address"},
            {oneZone("[\"300~4\"]"), "zone \"z1\", member 1: \"300~4\": domain 300 is outside 0-255"},
            {oneZone("[\"1~70000\"]"), "zone \"z1\", member 1: \"1~70000\": port 70000 is outside 0-65535"},
            {oneZone("[\"1~99999999999999999999\"]"), "zone \"z1\", member 1: \"1~99999999999999999999\": port 99999999999999999999 is outside 0-65535"},
            {oneZone("[\"-1~4\"]"), "zone \"z1\", member 1: \"-1~4\": a domain~port member takes two decimal numbers, e.g. 1~4"},
            {oneZone("[5]"), "zone \"z1\", member 1: 5 is not a text"},
            {oneZone("[null]"), "zone \"z1\", member 1: null is not a text"},
            {oneZone("\"210000E08B0A1B2C\""), "zone \"z1\": \"members\" must be a list of texts, found \"210000E08B0A1B2C\""},
            {oneZone("[]"), "zone \"z1\": no members"},
            {oneZone("[\"1~4\", \"001~4\"]"), "zone \"z1\", member 2: \"001~4\" repeats member 1"},
            {"{\"name\": \"zs1\", \"zones\": [{\"name\": \"z1\"}]}", "zone \"z1\": \"members\" must be a list of texts"},
            {"{\"name\": \"zs1\", \"zones\": [{\"name\": \"z1\", \"member\": [\"1~4\"]}]}",
             "zone \"z1\": unknown key \"member\" (known: name, members)|zone \"z1\": \"members\" must be a list of texts"},
            {"{\"name\": \"zs1\", \"zones\": []}", "the zone set has no zones"},
            {"{\"zones\": [{\"name\": \"z1\", \"members\": [\"1~4\"]}]}", "the zone set: needs a \"name\" text"},
            {"{\"name\": \"\", \"zones\": [{\"name\": \"z1\", \"members\": [\"1~4\"]}]}", "the zone set: a name takes 1 to 255 characters, this one 0"},
            {"{\"name\": \"zs1\", \"zones\": [{\"name\": 7, \"members\": [\"1~4\"]}]}", "zone 1: needs a \"name\" text, found 7"},
            {"{\"name\": \"zs1\", \"zones\": [3]}", "zone 1: not an object {\"name\": ..., \"members\": [...]}"},
            {"{\"name\": \"zs1\", \"zones\": [{\"name\": \"z1\", \"members\": [\"1~4\"]}, {\"name\": \"z1\", \"members\": [\"1~5\"]}]}",
             "zone \"z1\": zone 1 has the same name"},
            {"[1]", "the file must hold one object {\"name\": ..., \"zones\": [...]}"},
            {"{\"name\": \"zs1\"", "bad JSON: End of input at line 1 column 15 path $.name"},
            // Strict JSON: every refusal names its place.
            {"{\"name\": \"zs1\", \"zones\": [{\"name\": \"z1\", \"members\": [5], \"members\": [\"1~4\"]}]}",
             "bad JSON at $.zones[0].members: the key \"members\" is given twice"},
            {"{\"name\": \"zone\\qset\", \"zones\": []}", "bad JSON: Invalid escape sequence at line 1 column 17 path $.name"},
            {oneZone("[+1]"), "bad JSON: Use JsonReader.setLenient(true) to accept malformed JSON at line 1 column 54 path $.zones[0].members[0]"},
            {oneZone("[01]"), "bad JSON: Use JsonReader.setLenient(true) to accept malformed JSON at line 1 column 54 path $.zones[0].members[0]"},
            {oneZone("[1e999]"), "bad JSON at $.zones[0].members[0]: the number 1e999 is outside the range of a double"},
            {"{\"name\": \"zs\\u0000\", \"zones\": [{\"name\": \"z1\", \"members\": [\"1~4\"]}]}",
             "the zone set: the name holds a NUL character, which ends a name on the wire"},
            {oneZone(zoneOf(340)), "the zone set encodes to 4104 bytes; a zone server request holds 4096"},
        };
        for (String[] c : cases) {
            Checks.same("problems of " + c[0], Arrays.asList(c[1].split("\\|")), problems(c[0]));
        }
        Checks.same("10,000 levels", "[bad JSON at $[0][0][0][0][0][0][0][0]: nested deeper than 8 levels]", problems("[".repeat(10000)));
        // Escapes decode to their characters, never to the bare letters.
        Checks.same("\\r in a name", "zone\rset", ZoneSetFile.check("{\"name\": \"zone\\rset\", \"zones\": [{\"name\": \"z1\","
                                                          + " \"members\": [\"1~4\"]}]}").name);
        // Bytes that are not UTF-8 are refused, not replaced.
        byte[] latin1 = "{\"name\": \"zs\u00e9\", \"zones\": [{\"name\": \"z1\", \"members\": [\"1~4\"]}]}"
            .getBytes(java.nio.charset.StandardCharsets.ISO_8859_1);
        try {
            ZoneSetFile.check(latin1);
            Checks.fail("a Latin-1 byte was taken");
        } catch (ZoneSetFile.Invalid e) {
            Checks.same("not UTF-8", "[not UTF-8: a bad byte sequence at byte offset 12]", e.problems);
        }
        Checks.same("339 members fit", 4092, ZoneSetFile.check(oneZone(zoneOf(339))).encodedSize);
        Checks.same("256-character name", "[zone 1: a name takes 1 to 255 characters, this one 256]",
             problems("{\"name\": \"zs1\", \"zones\": [{\"name\": \"" + "n".repeat(256) + "\", \"members\": [\"1~4\"]}]}"));
        StringBuilder many = new StringBuilder("{\"name\": \"zs1\", \"zones\": [");
        for (int z = 0; z < 21; z++) {
            many.append(z == 0 ? "" : ",").append("{\"name\": \"z").append(z).append("\", \"members\": [\"1~4\"]}");
        }
        Checks.same("21 zones", "[the zone set has 21 zones; the library activates at most 20]", problems(many + "]}"));
        Checks.same("20 zones", 20, ZoneSetFile.check(many.toString().replace(",{\"name\": \"z20\", \"members\": [\"1~4\"]}", "") + "]}").zones.size());

        // What would change against the active zone set.
        List<Object> active = Arrays.asList("prod_a", Arrays.asList("keep", "1~4", "2~4"), Arrays.asList("old", "^10400"));
        ZoneSetFile next = ZoneSetFile.check("{\"name\": \"prod_b\", \"zones\": [{\"name\": \"keep\", \"members\": [\"1~4\", \"3~4\"]},"
                                             + " {\"name\": \"new\", \"members\": [\"210000E08B0A1B2C\"]}]}");
        Checks.same("differences", "[replaces the active zone set \"prod_a\", ~ zone keep, +   3~4, -   2~4, + zone new,"
             + " +   210000E08B0A1B2C, - zone old, -   ^10400]", next.differences(active));
        Checks.same("no active zone set", "[no zone set is active: every zone is new, + zone keep, +   1~4, +   3~4, + zone new,"
             + " +   210000E08B0A1B2C]", next.differences(null));
        Checks.same("no change", "[no change: the active zone set is the same]",
             ZoneSetFile.check("{\"name\": \"prod_a\", \"zones\": [{\"name\": \"keep\", \"members\": [\"2~4\", \"1~4\"]},"
                               + " {\"name\": \"old\", \"members\": [\"^010400\"]}]}").differences(active));

        Checks.report("zone set file checks");
    }
}
