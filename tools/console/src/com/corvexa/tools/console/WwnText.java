package com.corvexa.tools.console;

import java.util.Locale;

/** World wide names in the forms engineers paste, normalised to the 16 upper-case digits the library takes. */
final class WwnText {
    private WwnText() {
    }

    /**
     * 16 hexadecimal digits in either case, optionally after "0x", or eight
     * two-digit bytes joined by one kind of separator (':' or '-'); surrounding
     * blanks are dropped. Returns the 16 upper-case digits, or null for any
     * other text.
     */
    static String normalize(String text) {
        if (text == null) {
            return null;
        }
        String t = text.trim();
        if (t.length() == 16 + 2 && (t.startsWith("0x") || t.startsWith("0X"))) {
            t = t.substring(2);
        }
        if (t.length() == 16) {
            return allHex(t) ? t.toUpperCase(Locale.ROOT) : null;
        }
        if (t.length() != 8 * 2 + 7) {
            return null;
        }
        char separator = t.charAt(2);
        if (separator != ':' && separator != '-') {
            return null;
        }
        StringBuilder digits = new StringBuilder(16);
        for (int i = 0; i < 8; i++) {
            int at = i * 3;
            if (i < 7 && t.charAt(at + 2) != separator) {
                return null;
            }
            digits.append(t, at, at + 2);
        }
        String d = digits.toString();
        return allHex(d) ? d.toUpperCase(Locale.ROOT) : null;
    }

    /** True for a non-empty text of ASCII hexadecimal digits only. */
    static boolean allHex(String s) {
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
                return false;
            }
        }
        return !s.isEmpty();
    }
}
