package com.corvexa.tools.console;

import java.util.List;
import java.util.Map;

/** The machine-readable inventory: the same facts as the text, keys as published. */
final class JsonOut {
    private final StringBuilder sb = new StringBuilder();
    private int depth;

    private JsonOut() {}

    static String inventory(Inventory inv) {
        JsonOut j = new JsonOut();
        j.open('{');
        j.field("numberOfAdapters", inv.numberOfAdapters);
        j.key("adapters");
        j.open('[');
        for (Inventory.Adapter a : inv.adapters) {
            j.element();
            j.open('{');
            j.field("index", a.index);
            j.field("record", a.record);
            j.field("name", a.name);
            j.field("manufacturerNumber", a.manufacturerNumber);
            j.field("inbandState", a.state);
            j.field("nodeWwn", a.nodeWwn);
            j.field("portWwn", a.portWwn);
            j.field("manufacturer", a.manufacturer);
            j.field("driverVersion", a.driverVersion);
            j.keys("attributes", a.keys);
            j.key("ports");
            j.open('[');
            for (Inventory.Port p : a.ports.values()) {
                j.element();
                j.open('{');
                j.field("index", p.index);
                j.field("fabric", p.fabricName);
                j.keys("attributes", p.keys);
                j.key("remotePorts");
                j.open('[');
                for (Inventory.RemotePort r : p.remotes.values()) {
                    j.element();
                    j.open('{');
                    j.field("index", r.index);
                    j.field("lunCount", r.lunCount);
                    j.keys("attributes", r.keys);
                    j.key("luns");
                    j.open('[');
                    for (Inventory.Lun l : r.luns.values()) {
                        j.element();
                        j.open('{');
                        j.field("index", l.index);
                        j.keys("attributes", l.keys);
                        j.close('}');
                    }
                    j.close(']');
                    j.close('}');
                }
                j.close(']');
                j.close('}');
            }
            j.close(']');
            j.close('}');
        }
        j.close(']');
        j.key("fabrics");
        j.open('[');
        for (Inventory.Fabric f : inv.fabrics.values()) {
            j.element();
            j.open('{');
            j.field("name", f.name);
            j.field("zoningCapable", f.zoningCapable);
            j.key("activeZoneSets");
            j.open('[');
            for (List<Object> zs : f.zoneSets) {
                j.element();
                j.zoneSet(zs);
            }
            j.close(']');
            j.close('}');
        }
        j.close(']');
        j.close('}');
        j.sb.append('\n');
        return j.sb.toString();
    }

    private void zoneSet(List<Object> zs) {
        open('{');
        field("name", zs.isEmpty() ? null : String.valueOf(zs.get(0)));
        key("zones");
        open('[');
        for (Object z : zs.subList(Math.min(1, zs.size()), zs.size())) {
            if (!(z instanceof List) || ((List<?>) z).isEmpty()) {
                continue;
            }
            List<?> zone = (List<?>) z;
            element();
            open('{');
            field("name", String.valueOf(zone.get(0)));
            key("members");
            open('[');
            for (Object m : zone.subList(1, zone.size())) {
                element();
                sb.append(quote(String.valueOf(m)));
            }
            close(']');
            close('}');
        }
        close(']');
        close('}');
    }

    // ---- writer ----
    private boolean first = true;

    private void newline() {
        sb.append('\n');
        for (int i = 0; i < depth; i++) {
            sb.append("  ");
        }
    }

    private void open(char c) {
        sb.append(c);
        depth++;
        first = true;
    }

    private void close(char c) {
        depth--;
        if (!first) {
            newline();
        }
        sb.append(c);
        first = false;
    }

    private void element() {
        if (!first) {
            sb.append(',');
        }
        newline();
        first = false;
    }

    private void key(String k) {
        element();
        sb.append(quote(k)).append(": ");
        first = true;
    }

    private void field(String k, Object v) {
        key(k);
        first = false;
        if (v == null) {
            sb.append("null");
        } else if (v instanceof Number || v instanceof Boolean) {
            sb.append(v);
        } else {
            sb.append(quote(String.valueOf(v)));
        }
    }

    private void keys(String k, Map<String, String> values) {
        key(k);
        open('{');
        for (Map.Entry<String, String> e : values.entrySet()) {
            field(e.getKey(), e.getValue());
        }
        close('}');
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
