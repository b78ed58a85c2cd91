package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * The readable inventory: one line per adapter, port, remote port and unit;
 * verbose adds every attribute under its line.
 */
final class TextOut {
    static final String[] MANUFACTURERS = {"?", "QLogic", "JNI", "Emulex", "TROIKA", "HP", "Agilent",
                                           "CNT", "Adaptec", "SSB", "Interphase", "LSI", "other"};
    static final String[] STATES = {"undefined", "on", "off"};
    static final String[] PORT_STATES = {"?", "unknown", "online", "offline", "bypassed", "diagnostics",
                                         "link down", "error", "loopback"};
    static final String[] DEVICE_TYPES = {"disk", "tape", "printer", "processor", "write-once",
                                          "CD/DVD", "scanner", "optical", "medium changer",
                                          "communications", "graphics (A)", "graphics (B)",
                                          "array controller", "enclosure services"};

    /** --wwn-format colon: WWNs as eight bytes joined by ':', as switch CLIs take them. Set once at start. */
    static boolean colonWwns;

    /** A WWN (16 hex digits) as --wwn-format asks; any other text as it is. */
    static String wwn(String text) {
        if (!colonWwns || text == null || !text.matches("[0-9A-Fa-f]{16}")) {
            return text;
        }
        StringBuilder b = new StringBuilder(23);
        for (int i = 0; i < 16; i += 2) {
            b.append(i == 0 ? "" : ":").append(text, i, i + 2);
        }
        return b.toString();
    }

    /**
     * The unit's LUN number: the OS LUN of its FCP mapping, else that of the
     * REPORT LUNS entry behind it (when the walk's trace told it); null when
     * neither is known.
     */
    static Long lunNumber(Inventory.Lun l) {
        if (mapped(l.keys)) {
            String[] parts = get(l.keys, "S_LUN").split(":");
            return parts.length == 3 ? number(parts[2]) : null;
        }
        return l.entry == null ? null : l.entry.lun;
    }

    private final StringBuilder sb = new StringBuilder();
    private final boolean verbose;

    private TextOut(boolean verbose) {
        this.verbose = verbose;
    }

    static String pick(String[] names, int n) {
        return n >= 0 && n < names.length ? names[n] : "type " + n;
    }

    /** The number a published text holds, or null when it holds none. */
    static Long number(String text) {
        try {
            return text == null ? null : Long.valueOf(text.trim());
        } catch (NumberFormatException e) {
            return null;
        }
    }

    static String pick(String[] names, String number) {
        Long n = number(number);
        return n == null ? "?" : pick(names, n.intValue());
    }

    static String get(Map<String, String> keys, String tag) {
        String v = keys.get(tag);
        return v == null ? "" : v.trim();
    }

    /** Blocks (last block address + 1) and the block length, or null without both. */
    static long[] capacity(Map<String, String> keys) {
        Long lba = number(keys.get("S_LBA"));
        Long bs = number(keys.get("S_BS"));
        return lba == null || bs == null ? null : new long[] {lba + 1, bs};
    }

    /**
     * The last block address READ CAPACITY(10) answers for a unit larger than
     * it can describe: the unit has at least that many blocks, maybe more.
     */
    static final long CAPACITY_10_LIMIT = 0xFFFFFFFFL;

    /** Whether the published capacity is READ CAPACITY(10)'s limit, so only a lower bound. */
    static boolean capacityAtLeast(Map<String, String> keys) {
        Long lba = number(keys.get("S_LBA"));
        return lba != null && lba == CAPACITY_10_LIMIT;
    }

    private static String gigabytes(long[] c, boolean atLeast) {
        String size = String.format("%.2f GB", c[0] * (double) c[1] / 1e9);
        return atLeast ? "at least " + size + " (READ CAPACITY(10) limit)" : size;
    }

    /** The FC address as 6 hex digits ("none" when unset); as published when it is not hex. */
    static String fcId(String published) {
        String t = published == null ? "" : published.trim();
        try {
            return t.isEmpty() ? "none" : String.format("%06X", Integer.parseInt(t, 16));
        } catch (NumberFormatException e) {
            return t;
        }
    }

    /** "1Gbps 2Gbps" in the published form to a list. */
    static List<String> speeds(String published) {
        List<String> out = new ArrayList<>();
        for (String s : (published == null ? "" : published.trim()).split(" +")) {
            if (!s.isEmpty()) {
                out.add(s);
            }
        }
        return out;
    }

    /**
     * The port's fabric: its own fabric name attribute, else the name the
     * fabric report made through it gave (CT requests of an adapter need not
     * leave through the port that was walked).
     */
    static String fabricOf(Inventory.Port p) {
        String own = get(p.keys, "PA_FN");
        return !own.isEmpty() || p.fabricName == null ? own : p.fabricName;
    }

    /** A mapped unit carries its host device name; its SCSI address is then the mapping's. */
    static boolean mapped(Map<String, String> unitKeys) {
        return unitKeys.containsKey("S_OSNAME");
    }

    static String addressForm(Map<String, String> unitKeys) {
        return mapped(unitKeys) ? "bus:target:LUN" : "port:remote port:unit";
    }

    static String print(Inventory inv, boolean verbose) {
        TextOut t = new TextOut(verbose);
        t.sb.append(inv.adapters.size()).append(inv.adapters.size() == 1 ? " adapter\n" : " adapters\n");
        for (Inventory.Adapter a : inv.adapters) {
            t.sb.append('\n');
            t.adapter(a);
        }
        for (Inventory.Fabric f : inv.fabrics.values()) {
            t.sb.append('\n');
            t.fabric(f);
        }
        return t.sb.toString();
    }

    static String fabricText(Inventory.Fabric f) {
        TextOut t = new TextOut(false);
        t.fabric(f);
        return t.sb.toString();
    }

    private void head(String indent, String what, String... parts) {
        sb.append(indent).append(what);
        String sep = ": ";
        for (String p : parts) {
            if (p != null && !p.isEmpty()) {
                sb.append(sep).append(p);
                sep = ", ";
            }
        }
        sb.append('\n');
    }

    private void line(String indent, String label, String value) {
        if (verbose && value != null && !value.isEmpty()) {
            sb.append(String.format("%s%-18s %s%n", indent, label, value));
        }
    }

    private static String count(String published, String what) {
        Long n = number(published);
        return n == null ? null : n + " " + what + (n == 1 ? "" : "s");
    }

    private void adapter(Inventory.Adapter a) {
        Map<String, String> k = a.keys;
        String maker = pick(MANUFACTURERS, a.manufacturerNumber);
        String model = get(k, "A_MOD");
        head("", "Adapter " + a.index, a.name, model.isEmpty() ? maker : maker + " " + model,
             count(k.get("A_NOP"), "port"), a.keys.isEmpty() ? "not walked" : null);
        line("  ", "manufacturer", a.manufacturer);
        String description = get(k, "A_DES");
        line("  ", "model", description.isEmpty() ? model : model + " - " + description);
        line("  ", "serial number", get(k, "A_SN"));
        line("  ", "node WWN", wwn(a.nodeWwn));
        line("  ", "node symbolic name", get(k, "A_NSN"));
        line("  ", "hardware version", get(k, "A_HV"));
        line("  ", "driver", a.driverVersion);
        line("  ", "driver name", get(k, "A_DN"));
        line("  ", "option ROM", get(k, "A_ORV"));
        line("  ", "firmware", get(k, "A_FV"));
        line("  ", "vendor id", get(k, "A_VS").isEmpty() ? "" : "0x" + get(k, "A_VS"));
        line("  ", "in-band discovery", pick(STATES, a.state));
        line("  ", "query time", seconds(k.get("A_TIM")));
        others("  ", k, ADAPTER_TAGS);
        for (Inventory.Port p : a.ports.values()) {
            port(p);
        }
    }

    private static String speed(String published, Long bits) {
        List<String> s = Decode.speeds(published, bits);
        return s.isEmpty() ? "unknown" : String.join(", ", s);
    }

    // The tags the lines above show; any other tag the library publishes is
    // shown after them as it is, so -v never hides an attribute.
    private static final String[] ADAPTER_TAGS = {"A_MF", "A_SN", "A_MOD", "A_DES", "A_NWWN", "A_NSN", "A_HV",
                                                  "A_DV", "A_ORV", "A_FV", "A_VS", "A_NOP", "A_DN", "A_TIM"};
    private static final String[] PORT_TAGS = {"PA_NWWN", "PA_PWWN", "PA_PFCID", "PA_PT", "PA_PS", "PA_SCOS",
                                               "PA_SN", "PA_OSDN", "PA_SFC4T", "PA_AFC4T", "PA_SSPD", "PA_PSPD",
                                               "PA_MFS", "PA_NODP", "PA_FN", "PA_TIM"};
    private static final String[] UNIT_TAGS = {"S_DT", "S_VN", "S_PID", "S_FWR", "S_TIM", "S_SN", "S_UNITSN",
                                               "S_OSNAME", "S_LUN", "S_LBA", "S_BS"};

    private void others(String indent, Map<String, String> keys, String[] shown) {
        List<String> known = java.util.Arrays.asList(shown);
        for (Map.Entry<String, String> e : keys.entrySet()) {
            if (!known.contains(e.getKey())) {
                line(indent, e.getKey(), e.getValue() == null ? "" : e.getValue().trim());
            }
        }
    }

    /** A latency the library published with "%7.2E" (seconds). */
    private static String seconds(String published) {
        String t = published == null ? "" : published.trim();
        return t.isEmpty() ? "" : t + " s";
    }

    /** The lines every walked port has, local or remote. */
    private void portLines(String indent, Inventory.Port local, Map<String, String> k, Map<String, Long> raw) {
        line(indent, "node WWN", wwn(get(k, "PA_NWWN")));
        line(indent, "symbolic name", get(k, "PA_SN"));
        line(indent, "classes", k.containsKey("PA_SCOS") ? Decode.classes(k.get("PA_SCOS")) : "");
        line(indent, "FC-4 types", k.containsKey("PA_SFC4T") ? Decode.fc4Types(k.get("PA_SFC4T")) : "");
        line(indent, "active FC-4 types", k.containsKey("PA_AFC4T") ? Decode.fc4Types(k.get("PA_AFC4T")) : "");
        line(indent, "supported speeds", k.containsKey("PA_SSPD") ? speed(k.get("PA_SSPD"), raw.get("PA_SSPD")) : "");
        Long mfs = number(k.get("PA_MFS"));
        line(indent, "max frame size", mfs == null ? "" : mfs + " bytes");
        if (local != null) {
            line(indent, "OS device", get(k, "PA_OSDN"));
        }
        line(indent, "query time", seconds(k.get("PA_TIM")));
        others(indent, k, PORT_TAGS);
    }

    private void port(Inventory.Port p) {
        Map<String, String> k = p.keys;
        String fabric = fabricOf(p);
        head("  ", "Port " + p.index, wwn(get(k, "PA_PWWN")), "FC id " + fcId(k.get("PA_PFCID")), get(k, "PA_PT"),
             pick(PORT_STATES, get(k, "PA_PS")), speed(k.get("PA_PSPD"), p.raw.get("PA_PSPD")),
             fabric.isEmpty() ? null : "fabric " + wwn(fabric), count(k.get("PA_NODP"), "remote port"));
        portLines("    ", p, k, p.raw);
        line("    ", "fabric report", p.fabricFailure == null ? null : "none: " + p.fabricFailure);
        statistics(p.statistics);
        for (Inventory.RemotePort r : p.remotes.values()) {
            remote(r);
        }
    }

    /** The link error counters, one a line; a counter the vendor does not keep is "not supported". */
    private void statistics(Inventory.Statistics s) {
        if (s == null) {
            return;
        }
        if (s.counters == null) {
            line("    ", "link errors", s.status < 0 ? "not reported (the vendor library has no GetPortStatistics)"
                 : "not reported (GetPortStatistics answered status " + s.status + ")");
            return;
        }
        if (!verbose) {
            return;
        }
        sb.append("    link errors\n");
        for (int i = 0; i < s.counters.length; i++) {
            sb.append(String.format("      %-26s %s%n", Inventory.Statistics.LABELS[i],
                                    s.counters[i] == null ? "not supported" : s.counters[i].toString()));
        }
    }

    private void remote(Inventory.RemotePort r) {
        if (!r.walked) {
            head("    ", "Remote port " + r.index, wwn(r.wwn), "FC id " + r.fcId, pick(PORT_STATES, r.state),
                 "passed over by the walk");
            line("      ", "node WWN", wwn(r.nodeWwn));
            return;
        }
        Map<String, String> k = r.keys;
        head("    ", "Remote port " + r.index, wwn(get(k, "PA_PWWN")), "FC id " + fcId(k.get("PA_PFCID")),
             get(k, "PA_PT"), pick(PORT_STATES, get(k, "PA_PS")),
             r.lunCount == null ? "units not reported" : count(r.lunCount, "unit"));
        line("      ", "speed", k.containsKey("PA_PSPD") ? speed(k.get("PA_PSPD"), r.raw.get("PA_PSPD")) : "");
        portLines("      ", null, k, r.raw);
        for (Inventory.Lun l : r.luns.values()) {
            unit(l);
        }
        for (LunTrace.Entry e : r.passedOverLuns) {
            sb.append("      ").append(e.lun == null ? "LUN" : "LUN " + e.lun).append(" (FC LUN ").append(e.fcLun)
              .append("): passed over by the walk: ").append(e.reason).append('\n');
        }
    }

    private void unit(Inventory.Lun l) {
        Map<String, String> k = l.keys;
        long[] c = capacity(k);
        boolean atLeast = capacityAtLeast(k);
        String identity = (get(k, "S_VN") + " " + get(k, "S_PID") + " " + get(k, "S_FWR")).trim();
        String address = get(k, "S_LUN");
        Long lun = lunNumber(l);
        head("      ", "Unit " + l.index, pick(DEVICE_TYPES, get(k, "S_DT")), identity, lun == null ? null : "LUN " + lun,
             get(k, "S_OSNAME"),
             address.isEmpty() ? null : addressForm(k) + " " + address, c == null ? null : gigabytes(c, atLeast));
        line("        ", "serial number", get(k, "S_SN"));
        line("        ", "unit serial", get(k, "S_UNITSN"));
        line("        ", "FC LUN", l.entry == null ? "" : l.entry.fcLun);
        line("        ", "SCSI address", address.isEmpty() ? "" : address + (mapped(k)
             ? " (SCSI bus:target:LUN of the host's FCP mapping)"
             : " (no FCP mapping: local port:remote port:unit index, not a SCSI LUN)"));
        line("        ", "capacity", c == null ? null
             : String.format("%s%d blocks of %d bytes (%s)", atLeast ? "at least " : "", c[0], c[1],
                             gigabytes(c, false) + (atLeast ? ": READ CAPACITY(10) limit" : "")));
        String inquiry = get(k, "S_TIM");
        line("        ", "INQUIRY time", inquiry.isEmpty() ? "" : inquiry + " us");
        others("        ", k, UNIT_TAGS);
    }

    private void fabric(Inventory.Fabric f) {
        sb.append("Fabric ").append(wwn(f.name)).append('\n');
        if (!f.zoningCapable) {
            sb.append("  zoning: not reported\n");
            return;
        }
        if (f.zoneSets.isEmpty()) {
            sb.append("  active zone set: none\n");
            return;
        }
        for (List<Object> zs : f.zoneSets) {
            sb.append("  active zone set: ").append(zs.isEmpty() ? "?" : zs.get(0)).append('\n');
            for (Object z : zs.subList(Math.min(1, zs.size()), zs.size())) {
                if (!(z instanceof List) || ((List<?>) z).isEmpty()) {
                    continue;
                }
                List<?> zone = (List<?>) z;
                sb.append("    zone ").append(zone.get(0)).append('\n');
                for (Object m : zone.subList(1, zone.size())) {
                    sb.append("      ").append(wwn(String.valueOf(m))).append('\n');
                }
            }
        }
    }
}
