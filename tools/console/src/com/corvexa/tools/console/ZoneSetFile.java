package com.corvexa.tools.console;

import java.io.IOException;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A zone set file, checked completely before anything is sent:
 * {"name": "zs1", "zones": [{"name": "z1", "members": ["210000E08B0A1B2C", "1~4", "^10400"]}]}.
 * Members are kept in the form the library reads back from a fabric, so a
 * checked zone set compares directly with the active one.
 */
final class ZoneSetFile {
    /** Zones the library activates at most. */
    static final int MAX_ZONES = ZoneSetLayout.MAX_ACTIVATION_ZONES;
    /** Bytes of one zone server request payload. */
    static final int PAYLOAD_SIZE = ZoneSetLayout.CT_PAYLOAD_SIZE;
    /** Longest name a length byte on the wire can say. */
    static final int MAX_NAME = ZoneSetLayout.MAX_WIRE_NAME;
    private static final int MEMBER_SIZE = ZoneSetLayout.CT_ZONE_MEMBER_SIZE;
    private static final int COUNT_SIZE = ZoneSetLayout.CT_COUNT_WORD_SIZE;

    /** Every problem found, one line each, in file order. */
    static final class Invalid extends Exception {
        private static final long serialVersionUID = 1L;
        final List<String> problems;

        Invalid(List<String> problems) {
            super(problems.isEmpty() ? "invalid zone set" : problems.get(0));
            this.problems = Collections.unmodifiableList(new ArrayList<>(problems));
        }
    }

    static final class Zone {
        final String name;
        final List<String> members;

        Zone(String name, List<String> members) {
            this.name = name;
            this.members = Collections.unmodifiableList(members);
        }
    }

    final String name;
    final List<Zone> zones;
    /** Bytes the zone set takes in the activation request. */
    final int encodedSize;

    private ZoneSetFile(String name, List<Zone> zones, int encodedSize) {
        this.name = name;
        this.zones = Collections.unmodifiableList(zones);
        this.encodedSize = encodedSize;
    }

    /** Reads and checks a file; an unreadable file is an IOException, a bad one Invalid. */
    static ZoneSetFile read(String path) throws IOException, Invalid {
        return check(Files.readAllBytes(Paths.get(path)));
    }

    static ZoneSetFile check(String json) throws Invalid {
        return check(json.getBytes(StandardCharsets.UTF_8));
    }

    /** Zone sets nest three levels: the set, its zones list, a zone, its members list. */
    static final int MAX_DEPTH = 8;

    static ZoneSetFile check(byte[] json) throws Invalid {
        Object parsed;
        try {
            parsed = JsonFile.parse(json, MAX_DEPTH);
        } catch (JsonFile.Bad e) {
            throw new Invalid(Arrays.asList(e.getMessage()));
        }
        List<String> problems = new ArrayList<>();
        if (!(parsed instanceof Map)) {
            problems.add("the file must hold one object {\"name\": ..., \"zones\": [...]}");
            throw new Invalid(problems);
        }
        Map<?, ?> top = (Map<?, ?>) parsed;
        unknownKeys(top, "the zone set", problems, "name", "zones");
        String setName = name(top.get("name"), "the zone set", problems);
        Object zonesValue = top.get("zones");
        List<Zone> zones = new ArrayList<>();
        int size = setName == null ? 0 : nameFieldSize(setName) + COUNT_SIZE;
        if (!(zonesValue instanceof List)) {
            problems.add("the zone set needs a \"zones\" list" + found(zonesValue, top.containsKey("zones")));
        } else {
            List<?> list = (List<?>) zonesValue;
            if (list.isEmpty()) {
                problems.add("the zone set has no zones");
            }
            Map<String, Integer> seen = new HashMap<>();
            for (int z = 0; z < list.size(); z++) {
                Zone zone = zone(list.get(z), z + 1, seen, problems);
                if (zone != null) {
                    zones.add(zone);
                    size += nameFieldSize(zone.name) + COUNT_SIZE + MEMBER_SIZE * zone.members.size();
                }
            }
            if (list.size() > MAX_ZONES) {
                problems.add("the zone set has " + list.size() + " zones; the library activates at most " + MAX_ZONES);
            }
        }
        if (problems.isEmpty() && size > PAYLOAD_SIZE) {
            problems.add("the zone set encodes to " + size + " bytes; a zone server request holds " + PAYLOAD_SIZE);
        }
        if (!problems.isEmpty()) {
            throw new Invalid(problems);
        }
        return new ZoneSetFile(setName, zones, size);
    }

    /** The host list setActiveZoneSetNative takes: [fabric, name, [zone, [members], zone, [members], ...]]. */
    List<Object> request(String fabric) {
        List<Object> flat = new ArrayList<>();
        for (Zone z : zones) {
            flat.add(z.name);
            flat.add(new ArrayList<Object>(z.members));
        }
        List<Object> request = new ArrayList<>();
        request.add(fabric);
        request.add(name);
        request.add(flat);
        return request;
    }

    private static Zone zone(Object value, int number, Map<String, Integer> seen, List<String> problems) {
        if (!(value instanceof Map)) {
            problems.add("zone " + number + ": not an object {\"name\": ..., \"members\": [...]}");
            return null;
        }
        Map<?, ?> zone = (Map<?, ?>) value;
        // A zone is named by its name when it has a usable one, else by its number.
        Object rawName = zone.get("name");
        boolean named = rawName instanceof String && fitsName((String) rawName) && ((String) rawName).indexOf('\0') < 0;
        String place = named ? "zone " + quote((String) rawName) : "zone " + number;
        unknownKeys(zone, place, problems, "name", "members");
        String name = name(zone.get("name"), place, problems);
        if (name != null) {
            Integer earlier = seen.putIfAbsent(name, number);
            if (earlier != null) {
                problems.add(place + ": zone " + earlier + " has the same name");
                name = null;
            }
        }
        Object membersValue = zone.get("members");
        if (!(membersValue instanceof List)) {
            problems.add(place + ": \"members\" must be a list of texts" + found(membersValue, zone.containsKey("members")));
            return null;
        }
        List<?> list = (List<?>) membersValue;
        if (list.isEmpty()) {
            problems.add(place + ": no members");
        }
        List<String> members = new ArrayList<>();
        Map<String, Integer> seenMembers = new HashMap<>();
        for (int m = 0; m < list.size(); m++) {
            String memberPlace = place + ", member " + (m + 1) + ": ";
            Object member = list.get(m);
            if (!(member instanceof String)) {
                problems.add(memberPlace + describe(member) + " is not a text");
                continue;
            }
            String[] why = new String[1];
            String canonical = member((String) member, why);
            if (canonical == null) {
                problems.add(memberPlace + why[0]);
                continue;
            }
            Integer earlier = seenMembers.putIfAbsent(canonical, m + 1);
            if (earlier != null) {
                problems.add(memberPlace + quote((String) member) + " repeats member " + earlier);
                continue;
            }
            members.add(canonical);
        }
        return name == null ? null : new Zone(name, members);
    }

    /**
     * A member text in the form the library reads back ("16 upper-case hex
     * digits", "domain~port" in decimal, "^address" in lower-case hex), or
     * null with the reason in why[0].
     */
    static String member(String text, String[] why) {
        String shown = quote(text);
        boolean tilde = text.indexOf('~') >= 0;
        boolean caret = text.indexOf('^') >= 0;
        if (tilde && !caret) {
            int at = text.indexOf('~');
            String d = text.substring(0, at);
            String p = text.substring(at + 1);
            if (!decimal(d) || !decimal(p)) {
                why[0] = shown + ": a domain~port member takes two decimal numbers, e.g. 1~4";
                return null;
            }
            BigInteger domain = new BigInteger(d);
            BigInteger port = new BigInteger(p);
            if (domain.compareTo(BigInteger.valueOf(255)) > 0) {
                why[0] = shown + ": domain " + domain + " is outside 0-255";
                return null;
            }
            if (port.compareTo(BigInteger.valueOf(65535)) > 0) {
                why[0] = shown + ": port " + port + " is outside 0-65535";
                return null;
            }
            return domain + "~" + port;
        }
        if (caret && !tilde && text.startsWith("^")) {
            String digits = text.substring(1);
            if (digits.startsWith("0x") || digits.startsWith("0X")) {
                digits = digits.substring(2);
            }
            if (digits.length() < 1 || digits.length() > 6 || !WwnText.allHex(digits)) {
                why[0] = shown + ": a fabric address takes 1 to 6 hex digits after ^, e.g. ^10400";
                return null;
            }
            return "^" + Integer.toHexString(Integer.parseInt(digits, 16));
        }
        String wwn = caret || tilde ? null : WwnText.normalize(text);
        if (wwn == null) {
            why[0] = shown + " is not a WWN (16 hex digits), a domain~port or a ^fabric address";
        }
        return wwn;
    }

    private static boolean decimal(String s) {
        return !s.isEmpty() && s.chars().allMatch(c -> c >= '0' && c <= '9');
    }

    private static String name(Object value, String place, List<String> problems) {
        if (!(value instanceof String)) {
            problems.add(place + ": needs a \"name\" text" + found(value, value != null));
            return null;
        }
        String name = (String) value;
        if (name.indexOf('\0') >= 0) {
            problems.add(place + ": the name holds a NUL character, which ends a name on the wire");
            return null;
        }
        if (!fitsName(name)) {
            problems.add(place + ": a name takes 1 to " + MAX_NAME + " characters, this one "
                         + name.getBytes(StandardCharsets.UTF_8).length);
            return null;
        }
        return name;
    }

    private static boolean fitsName(String name) {
        int bytes = name.getBytes(StandardCharsets.UTF_8).length;
        return bytes >= 1 && bytes <= MAX_NAME;
    }

    private static void unknownKeys(Map<?, ?> object, String place, List<String> problems, String... known) {
        Set<String> allowed = new HashSet<>(Arrays.asList(known));
        for (Object key : object.keySet()) {
            if (!allowed.contains(String.valueOf(key))) {
                problems.add(place + ": unknown key " + quote(String.valueOf(key)) + " (known: " + String.join(", ", known) + ")");
            }
        }
    }

    private static String found(Object value, boolean present) {
        return present ? ", found " + describe(value) : "";
    }

    private static int nameFieldSize(String name) {
        return ZoneSetLayout.nameFieldSize(name.getBytes(StandardCharsets.UTF_8).length);
    }

    static String quote(String s) {
        return JsonOut.quote(s);
    }

    /** A JSON value as the file wrote it, for messages: texts quoted, whole numbers without a fraction. */
    static String describe(Object value) {
        if (value instanceof String) {
            return quote((String) value);
        }
        if (value instanceof Number) {
            return value.toString();
        }
        if (value instanceof List) {
            return "a list";
        }
        if (value instanceof Map) {
            return "an object";
        }
        return String.valueOf(value);
    }

    /**
     * What activating this zone set changes against the active one (host form:
     * name, then zones, each a list of name and members), one line each.
     */
    List<String> differences(List<?> active) {
        List<String> lines = new ArrayList<>();
        if (active == null || active.isEmpty()) {
            lines.add("no zone set is active: every zone is new");
        } else if (!String.valueOf(active.get(0)).equals(name)) {
            lines.add("replaces the active zone set " + quote(String.valueOf(active.get(0))));
        }
        Map<String, Set<String>> before = new HashMap<>();
        List<String> beforeOrder = new ArrayList<>();
        if (active != null) {
            for (int i = 1; i < active.size(); i++) {
                if (active.get(i) instanceof List && !((List<?>) active.get(i)).isEmpty()) {
                    List<?> z = (List<?>) active.get(i);
                    Set<String> members = new LinkedHashSet<>();
                    for (int m = 1; m < z.size(); m++) {
                        members.add(String.valueOf(z.get(m)));
                    }
                    String zoneName = String.valueOf(z.get(0));
                    before.put(zoneName, members);
                    beforeOrder.add(zoneName);
                }
            }
        }
        Set<String> kept = new HashSet<>();
        for (Zone z : zones) {
            Set<String> old = before.get(z.name);
            if (old == null) {
                lines.add("+ zone " + z.name);
                for (String m : z.members) {
                    lines.add("+   " + m);
                }
                continue;
            }
            kept.add(z.name);
            List<String> changes = new ArrayList<>();
            for (String m : z.members) {
                if (!old.contains(m)) {
                    changes.add("+   " + m);
                }
            }
            for (String m : old) {
                if (!z.members.contains(m)) {
                    changes.add("-   " + m);
                }
            }
            if (!changes.isEmpty()) {
                lines.add("~ zone " + z.name);
                lines.addAll(changes);
            }
        }
        for (String zoneName : beforeOrder) {
            if (!kept.contains(zoneName)) {
                lines.add("- zone " + zoneName);
                for (String m : before.get(zoneName)) {
                    lines.add("-   " + m);
                }
            }
        }
        if (lines.isEmpty()) {
            lines.add("no change: the active zone set is the same");
        }
        return lines;
    }
}
