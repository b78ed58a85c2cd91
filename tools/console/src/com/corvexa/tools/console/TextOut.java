package com.corvexa.tools.console;

import java.io.PrintStream;
import java.util.List;
import java.util.Map;

/** The readable inventory. */
final class TextOut {
    private static final String[] MANUFACTURERS = {"?", "QLogic", "JNI", "Emulex", "TROIKA", "HP", "Agilent",
                                                   "CNT", "Adaptec", "SSB", "Interphase", "LSI", "other"};
    private static final String[] STATES = {"undefined", "on", "off"};
    private static final String[] PORT_STATES = {"?", "unknown", "online", "offline", "bypassed", "diagnostics",
                                                 "link down", "error", "loopback"};
    private static final String[] DEVICE_TYPES = {"disk", "tape", "printer", "processor", "write-once",
                                                  "CD/DVD", "scanner", "optical", "medium changer",
                                                  "communications", "graphics (A)", "graphics (B)",
                                                  "array controller", "enclosure services"};

    private TextOut() {}

    static String pick(String[] names, String number) {
        try {
            int n = Integer.parseInt(number.trim());
            return n >= 0 && n < names.length ? names[n] : "type " + n;
        } catch (NumberFormatException | NullPointerException e) {
            return "?";
        }
    }

    private static String pick(String[] names, int n) {
        return n >= 0 && n < names.length ? names[n] : "?";
    }

    private static String get(Map<String, String> keys, String tag) {
        String v = keys.get(tag);
        return v == null ? "" : v.trim();
    }

    /** "4194304 blocks of 512 bytes (2.15 GB)" from the last block address and the block length. */
    static String capacity(Map<String, String> keys) {
        String lba = keys.get("S_LBA");
        String bs = keys.get("S_BS");
        if (lba == null || bs == null) {
            return null;
        }
        long blocks = Long.parseLong(lba.trim()) + 1;
        long size = Long.parseLong(bs.trim());
        return String.format("%d blocks of %d bytes (%.2f GB)", blocks, size, blocks * (double) size / 1e9);
    }

    static void print(PrintStream out, Inventory inv) {
        out.printf("%d adapter%s%n", inv.adapters.size(), inv.adapters.size() == 1 ? "" : "s");
        for (Inventory.Adapter a : inv.adapters) {
            out.println();
            out.printf("Adapter %d: %s (%s)%n", a.index, a.name, pick(MANUFACTURERS, a.manufacturerNumber));
            line(out, "  ", "manufacturer", a.manufacturer);
            String model = get(a.keys, "A_MOD");
            String description = get(a.keys, "A_DES");
            line(out, "  ", "model", description.isEmpty() ? model : model + " - " + description);
            line(out, "  ", "serial number", get(a.keys, "A_SN"));
            line(out, "  ", "node WWN", a.nodeWwn);
            line(out, "  ", "port 0 WWN", a.portWwn);
            line(out, "  ", "driver", a.driverVersion);
            line(out, "  ", "firmware", get(a.keys, "A_FV"));
            line(out, "  ", "in-band discovery", pick(STATES, a.state));
            if (!a.keys.isEmpty()) {
                line(out, "  ", "ports", get(a.keys, "A_NOP"));
            }
            for (Inventory.Port p : a.ports.values()) {
                printPort(out, p);
            }
        }
        for (Inventory.Fabric f : inv.fabrics.values()) {
            out.println();
            printFabric(out, f);
        }
    }

    private static void line(PrintStream out, String indent, String label, String value) {
        if (value != null && !value.isEmpty()) {
            out.printf("%s%-18s %s%n", indent, label, value);
        }
    }

    private static String speed(String s) {
        String t = s == null ? "" : s.trim().replaceAll(" +", ", ");
        return t.isEmpty() ? "unknown" : t;
    }

    private static String portSummary(Map<String, String> k) {
        String fcid = get(k, "PA_PFCID");
        try {
            fcid = fcid.isEmpty() ? "none" : String.format("%06X", Integer.parseInt(fcid, 16));
        } catch (NumberFormatException e) {
            // shown as published
        }
        return String.format("FC id %s, %s, %s", fcid, get(k, "PA_PT"),
                             pick(PORT_STATES, get(k, "PA_PS")));
    }

    private static void printPort(PrintStream out, Inventory.Port p) {
        Map<String, String> k = p.keys;
        out.printf("  Port %d: %s%n", p.index, get(k, "PA_PWWN"));
        line(out, "    ", "node WWN", get(k, "PA_NWWN"));
        line(out, "    ", "address", portSummary(k));
        line(out, "    ", "speed", speed(k.get("PA_PSPD")) + " (supports " + speed(k.get("PA_SSPD")) + ")");
        line(out, "    ", "FC-4 types", get(k, "PA_AFC4T"));
        line(out, "    ", "OS device", get(k, "PA_OSDN"));
        line(out, "    ", "fabric", p.fabricName != null ? p.fabricName : get(k, "PA_FN"));
        String discovered = get(k, "PA_NODP");
        int shown = p.remotes.size();
        line(out, "    ", "remote ports", discovered + (discovered.equals(String.valueOf(shown)) ? ""
                                                       : " (" + shown + " walked; offline ports are passed over)"));
        for (Inventory.RemotePort r : p.remotes.values()) {
            printRemote(out, r);
        }
    }

    private static void printRemote(PrintStream out, Inventory.RemotePort r) {
        Map<String, String> k = r.keys;
        out.printf("    Remote port %d: %s%n", r.index, get(k, "PA_PWWN"));
        line(out, "      ", "node WWN", get(k, "PA_NWWN"));
        line(out, "      ", "address", portSummary(k));
        line(out, "      ", "LUNs", r.lunCount == null ? "not reported" : r.lunCount);
        for (Inventory.Lun l : r.luns.values()) {
            Map<String, String> lk = l.keys;
            out.printf("      LUN %d: %s, %s %s %s%n", l.index, pick(DEVICE_TYPES, get(lk, "S_DT")),
                       get(lk, "S_VN"), get(lk, "S_PID"), get(lk, "S_FWR"));
            line(out, "        ", "serial number", get(lk, "S_SN"));
            line(out, "        ", "unit serial", get(lk, "S_UNITSN"));
            line(out, "        ", "OS name", get(lk, "S_OSNAME"));
            line(out, "        ", "SCSI address", get(lk, "S_LUN"));
            line(out, "        ", "capacity", capacity(lk));
        }
    }

    static void printFabric(PrintStream out, Inventory.Fabric f) {
        out.printf("Fabric %s%n", f.name);
        if (!f.zoningCapable) {
            out.println("  zoning: not reported");
            return;
        }
        if (f.zoneSets.isEmpty()) {
            out.println("  active zone set: none");
            return;
        }
        for (List<Object> zs : f.zoneSets) {
            out.printf("  active zone set: %s%n", zs.isEmpty() ? "?" : zs.get(0));
            for (Object z : zs.subList(Math.min(1, zs.size()), zs.size())) {
                if (!(z instanceof List) || ((List<?>) z).isEmpty()) {
                    continue;
                }
                List<?> zone = (List<?>) z;
                out.printf("    zone %s%n", zone.get(0));
                for (Object m : zone.subList(1, zone.size())) {
                    out.printf("      %s%n", m);
                }
            }
        }
    }
}
