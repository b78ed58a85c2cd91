package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.Collection;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The machine-readable inventory (docs/console.md): numbers as numbers,
 * trimmed texts (null when empty), and under "attributes" every pair as
 * the library published it.
 */
final class JsonOut {
    static final int SCHEMA_VERSION = 1;

    private JsonOut() {}

    static String inventory(Inventory inv, int recordedAdapters) {
        StringBuilder sb = new StringBuilder();
        write(sb, inventoryTree(inv, recordedAdapters), 0);
        return sb.append('\n').toString();
    }

    /** The inventory document as maps and lists (what --json prints, what diff compares). */
    static Map<String, Object> inventoryTree(Inventory inv, int recordedAdapters) {
        Map<String, Object> doc = new LinkedHashMap<>();
        doc.put("schemaVersion", SCHEMA_VERSION);
        Long noa = TextOut.number(inv.numberOfAdapters);
        doc.put("numberOfAdapters", noa != null ? noa : (long) recordedAdapters);
        List<Object> adapters = new ArrayList<>();
        for (Inventory.Adapter a : inv.adapters) {
            adapters.add(adapter(a));
        }
        doc.put("adapters", adapters);
        doc.put("fabrics", fabricList(inv.fabrics.values()));
        return doc;
    }

    /** The fabrics alone, as zoning show --json gives them: {"schemaVersion": 1, "fabrics": [...]}. */
    static String fabrics(Collection<Inventory.Fabric> fabrics) {
        Map<String, Object> doc = new LinkedHashMap<>();
        doc.put("schemaVersion", SCHEMA_VERSION);
        doc.put("fabrics", fabricList(fabrics));
        StringBuilder sb = new StringBuilder();
        write(sb, doc, 0);
        return sb.append('\n').toString();
    }

    private static List<Object> fabricList(Collection<Inventory.Fabric> fabrics) {
        List<Object> list = new ArrayList<>();
        for (Inventory.Fabric f : fabrics) {
            list.add(fabric(f));
        }
        return list;
    }

    private static String text(String s) {
        String t = s == null ? "" : s.trim();
        return t.isEmpty() ? null : t;
    }

    private static String text(Map<String, String> keys, String tag) {
        return text(keys.get(tag));
    }

    private static Map<String, Object> adapter(Inventory.Adapter a) {
        Map<String, Object> m = new LinkedHashMap<>();
        Map<String, String> k = a.keys;
        m.put("index", a.index);
        m.put("name", text(a.name));
        m.put("manufacturerNumber", a.manufacturerNumber);
        m.put("manufacturerLabel", TextOut.pick(TextOut.MANUFACTURERS, a.manufacturerNumber));
        m.put("inbandState", a.state);
        m.put("inbandStateLabel", TextOut.pick(TextOut.STATES, a.state));
        m.put("nodeWwn", text(a.nodeWwn));
        m.put("portWwn", text(a.portWwn));
        m.put("manufacturer", text(a.manufacturer));
        m.put("driverVersion", text(a.driverVersion));
        m.put("walked", !k.isEmpty());
        m.put("model", text(k, "A_MOD"));
        m.put("modelDescription", text(k, "A_DES"));
        m.put("serialNumber", text(k, "A_SN"));
        m.put("firmwareVersion", text(k, "A_FV"));
        m.put("hardwareVersion", text(k, "A_HV"));
        m.put("optionRomVersion", text(k, "A_ORV"));
        m.put("driverName", text(k, "A_DN"));
        m.put("nodeSymbolicName", text(k, "A_NSN"));
        m.put("numberOfPorts", TextOut.number(k.get("A_NOP")));
        m.put("record", a.record);
        m.put("attributes", k);
        List<Object> ports = new ArrayList<>();
        for (Inventory.Port p : a.ports.values()) {
            ports.add(port(p));
        }
        m.put("ports", ports);
        return m;
    }

    /** The fields every port has, walked or not. */
    private static Map<String, Object> identity(int index, String wwn, String nodeWwn, String fcId, String type,
                                                Long state) {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("index", index);
        m.put("portWwn", text(wwn));
        m.put("nodeWwn", text(nodeWwn));
        m.put("fcId", fcId);
        m.put("portType", text(type));
        m.put("portState", state);
        m.put("portStateLabel", state == null ? null : TextOut.pick(TextOut.PORT_STATES, state.intValue()));
        return m;
    }

    private static Map<String, Object> portFields(int index, Map<String, String> k) {
        return identity(index, k.get("PA_PWWN"), k.get("PA_NWWN"),
                        k.containsKey("PA_PFCID") ? TextOut.fcId(k.get("PA_PFCID")) : null, k.get("PA_PT"),
                        TextOut.number(k.get("PA_PS")));
    }

    private static Map<String, Object> port(Inventory.Port p) {
        Map<String, String> k = p.keys;
        Map<String, Object> m = portFields(p.index, k);
        m.put("speeds", Decode.speeds(k.get("PA_PSPD"), p.raw.get("PA_PSPD")));
        m.put("supportedSpeeds", Decode.speeds(k.get("PA_SSPD"), p.raw.get("PA_SSPD")));
        described(m, k);
        m.put("osDevice", text(k, "PA_OSDN"));
        m.put("fabric", text(TextOut.fabricOf(p)));
        m.put("fabricFailure", p.fabricFailure);
        m.put("numberOfRemotePorts", TextOut.number(k.get("PA_NODP")));
        m.put("linkErrors", linkErrors(p.statistics));
        m.put("attributes", k);
        List<Object> remotes = new ArrayList<>();
        for (Inventory.RemotePort r : p.remotes.values()) {
            remotes.add(remote(r));
        }
        m.put("remotePorts", remotes);
        return m;
    }

    /** The counters under their names (null: not kept), with GetPortStatistics' status; null when not read. */
    private static Map<String, Object> linkErrors(Inventory.Statistics s) {
        if (s == null) {
            return null;
        }
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("status", s.status);
        for (int i = 0; i < Inventory.Statistics.NAMES.length; i++) {
            m.put(Inventory.Statistics.NAMES[i], s.counters == null ? null : s.counters[i]);
        }
        return m;
    }

    /** What a walked port says of itself beyond its identity, decoded. */
    private static void described(Map<String, Object> m, Map<String, String> k) {
        m.put("classesOfService", Decode.items(k.get("PA_SCOS")));
        m.put("supportedFc4Types", Decode.items(k.get("PA_SFC4T")));
        m.put("activeFc4Types", Decode.items(k.get("PA_AFC4T")));
        m.put("symbolicName", text(k, "PA_SN"));
        m.put("maxFrameSize", TextOut.number(k.get("PA_MFS")));
    }

    private static Map<String, Object> remote(Inventory.RemotePort r) {
        if (!r.walked) {
            Map<String, Object> m = identity(r.index, r.wwn, r.nodeWwn, r.fcId, null, (long) r.state);
            m.put("walked", false);
            return m;
        }
        Map<String, Object> m = portFields(r.index, r.keys);
        m.put("walked", true);
        described(m, r.keys);
        m.put("unitCount", TextOut.number(r.lunCount));
        m.put("attributes", r.keys);
        List<Object> units = new ArrayList<>();
        for (Inventory.Lun l : r.luns.values()) {
            units.add(unit(l));
        }
        m.put("units", units);
        List<Object> passed = new ArrayList<>();
        for (LunTrace.Entry e : r.passedOverLuns) {
            Map<String, Object> pm = new LinkedHashMap<>();
            pm.put("lun", e.lun);
            pm.put("fcLun", e.fcLun);
            pm.put("reason", e.reason);
            passed.add(pm);
        }
        m.put("passedOverLuns", passed);
        return m;
    }

    private static Map<String, Object> unit(Inventory.Lun l) {
        Map<String, String> k = l.keys;
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("index", l.index);
        Long type = TextOut.number(k.get("S_DT"));
        m.put("deviceType", type);
        m.put("deviceTypeLabel", type == null ? null : TextOut.pick(TextOut.DEVICE_TYPES, type.intValue()));
        m.put("vendor", text(k, "S_VN"));
        m.put("product", text(k, "S_PID"));
        m.put("revision", text(k, "S_FWR"));
        m.put("serialNumber", text(k, "S_SN"));
        m.put("unitSerialNumber", text(k, "S_UNITSN"));
        m.put("osName", text(k, "S_OSNAME"));
        m.put("lun", TextOut.lunNumber(l));
        m.put("fcLun", l.entry == null ? null : l.entry.fcLun);
        String address = text(k, "S_LUN");
        if (address == null) {
            m.put("scsiAddress", null);
        } else {
            Map<String, Object> a = new LinkedHashMap<>();
            a.put("text", address);
            a.put("form", TextOut.addressForm(k));
            List<Object> values = new ArrayList<>();
            for (String v : address.split(":")) {
                values.add(TextOut.number(v));
            }
            a.put("values", values);
            m.put("scsiAddress", a);
        }
        long[] c = TextOut.capacity(k);
        m.put("blocks", c == null ? null : c[0]);
        m.put("blockLength", c == null ? null : c[1]);
        m.put("bytes", c == null ? null : c[0] * c[1]);
        m.put("capacityAtLeast", c == null ? null : TextOut.capacityAtLeast(k));
        m.put("attributes", k);
        return m;
    }

    private static Map<String, Object> fabric(Inventory.Fabric f) {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("name", f.name);
        m.put("zoningCapable", f.zoningCapable);
        List<Object> sets = new ArrayList<>();
        for (List<Object> zs : f.zoneSets) {
            Map<String, Object> set = new LinkedHashMap<>();
            set.put("name", zs.isEmpty() ? null : String.valueOf(zs.get(0)));
            List<Object> zones = new ArrayList<>();
            for (Object z : zs.subList(Math.min(1, zs.size()), zs.size())) {
                if (!(z instanceof List) || ((List<?>) z).isEmpty()) {
                    continue;
                }
                List<?> zone = (List<?>) z;
                Map<String, Object> zm = new LinkedHashMap<>();
                zm.put("name", String.valueOf(zone.get(0)));
                List<Object> members = new ArrayList<>();
                for (Object member : zone.subList(1, zone.size())) {
                    members.add(String.valueOf(member));
                }
                zm.put("members", members);
                zones.add(zm);
            }
            set.put("zones", zones);
            sets.add(set);
        }
        m.put("activeZoneSets", sets);
        return m;
    }

    // ---- writer: maps, lists, texts, numbers, booleans, null; two-blank indent ----

    private static void indent(StringBuilder sb, int depth) {
        sb.append('\n');
        for (int i = 0; i < depth; i++) {
            sb.append("  ");
        }
    }

    private static void write(StringBuilder sb, Object v, int depth) {
        if (v instanceof Map) {
            Map<?, ?> m = (Map<?, ?>) v;
            if (m.isEmpty()) {
                sb.append("{}");
                return;
            }
            sb.append('{');
            String sep = "";
            for (Map.Entry<?, ?> e : m.entrySet()) {
                sb.append(sep);
                indent(sb, depth + 1);
                sb.append(quote(String.valueOf(e.getKey()))).append(": ");
                write(sb, e.getValue(), depth + 1);
                sep = ",";
            }
            indent(sb, depth);
            sb.append('}');
        } else if (v instanceof List) {
            List<?> l = (List<?>) v;
            if (l.isEmpty()) {
                sb.append("[]");
                return;
            }
            sb.append('[');
            String sep = "";
            for (Object e : l) {
                sb.append(sep);
                indent(sb, depth + 1);
                write(sb, e, depth + 1);
                sep = ",";
            }
            indent(sb, depth);
            sb.append(']');
        } else if (v == null) {
            sb.append("null");
        } else if (v instanceof Number || v instanceof Boolean) {
            sb.append(v);
        } else {
            sb.append(quote(String.valueOf(v)));
        }
    }

    static String quote(String s) {
        StringBuilder q = new StringBuilder("\"");
        for (char c : s.toCharArray()) {
            switch (c) {
                case '"':
                    q.append("\\\"");
                    break;
                case '\\':
                    q.append("\\\\");
                    break;
                case '\n':
                    q.append("\\n");
                    break;
                case '\t':
                    q.append("\\t");
                    break;
                default:
                    if (c < 0x20) {
                        q.append(String.format("\\u%04x", (int) c));
                    } else {
                        q.append(c);
                    }
            }
        }
        return q.append('"').toString();
    }
}
