/*
 * Builds a synthetic channel playlist in memory as UTF-8 bytes, one entry after another in a
 * single pass. One seeded random engine decides everything that varies, so the same count and seed
 * give the same bytes. Country and group carry over between entries until their run ends.
 */
#include "bench/m3u/PlaylistGenerator.h"

#include <random>

namespace brevlin::bench {

// Every draw moves the one random sequence on, so adding, removing or reordering a draw changes
// all the output after it.
QByteArray generatePlaylist(int entries, unsigned seed) {
    std::mt19937 rng(seed);
    const char *countries[] = {"UK", "US", "DE", "FR", "TR", "ES", "IT", "NL", "PL", "AR"};
    const char *kinds[] = {"Entertainment", "News", "Sports", "Movies", "Kids", "Music", "Documentary", "Religious", "Regional", "VIP"};
    // Two literals are split because a following "a" would be read as another hex digit of the
    // escape.
    const char *accents[] = {"Caf\xc3\xa9", "M\xc3\xbcnchen", "\xc5\x9e" "ahin", "Espa\xc3\xb1" "a", "\xc4\xb0stanbul"};
    const char *qualities[] = {"HD", "FHD", "SD", "4K", "HEVC"};
    QByteArray out;
    // Widened before multiplying, since an int product would overflow near 7 million entries.
    out.reserve(qsizetype(entries) * 310);
    out += "#EXTM3U x-tvg-url=\"http://epg.provider-example.com/xmltv.php?username=user&password=pass\" url-tvg=\"http://epg.provider-example.com/guide.xml.gz\"\n";
    // Providers list channels group by group: runs of 20 to 400 entries share a group title.
    QByteArray group;
    const char *country = countries[0];
    int runLeft = 0;
    for (int i = 0; i < entries; ++i) {
        // The entry that starts a run is not counted: a draw of 20 covers 21 entries.
        if (runLeft-- <= 0) {
            runLeft = int(20 + rng() % 380);
            country = countries[rng() % 10];
            const char *kind = kinds[rng() % 10];
            const int sub = int(rng() % 30);
            // A zero leaves the number out: "UK | News", otherwise "UK | News 7".
            group = QByteArray(country) + " | " + kind + (sub ? " " + QByteArray::number(sub) : QByteArray());
            if (rng() % 10 == 0) group += QByteArray(";") + country + " | All";
        }
        QByteArray name = QByteArray(country) + ": ";
        if (rng() % 20 == 0) name += accents[rng() % 5] + QByteArray(" ");
        name += "Channel " + QByteArray::number(i) + " " + qualities[rng() % 5];
        const QByteArray id = QByteArray::number(100000 + i);
        out += "#EXTINF:-1 tvg-id=\"" + QByteArray(country).toLower() + ".channel" + id + ".tv\" tvg-name=\"" + name +
               "\" tvg-logo=\"https://logos.provider-example.com/images/channels/" + QByteArray(country).toLower() + "/" + id +
               "-logo-600x600.png\"";
        if (rng() % 10 == 0) out += " catchup=\"default\" catchup-days=\"7\"";
        // Wraps within 1 to 1000: entry 999 gets 1000, entry 1000 gets 1.
        if (rng() % 4 == 0) out += " tvg-chno=\"" + QByteArray::number(i % 1000 + 1) + "\"";
        out += " group-title=\"" + group + "\"," + name + "\n";
        if (rng() % 50 == 0) out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0)\n";
        if (rng() % 200 == 0) out += "#EXTGRP:" + group + "\n";
        out += "http://line.provider-example.com:8080/live/subscriber" + QByteArray::number(i % 97) + "/S3cr3tPass" +
               QByteArray::number(i % 89) + "/" + id + ".ts";
        if (rng() % 100 == 0) out += "|User-Agent=VLC%2F3.0.18&Referer=http%3A%2F%2Fprovider-example.com%2F";
        out += "\n";
        if (rng() % 500 == 0) out += "\n";
    }
    return out;
}

}  // namespace brevlin::bench
