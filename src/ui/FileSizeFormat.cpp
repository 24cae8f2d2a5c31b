#include "ui/FileSizeFormat.h"

#include <array>
#include <cmath>

namespace talvo {

QString formatFileSize(std::int64_t bytes, const QLocale& locale) {
    const bool negative = bytes < 0;
    const double magnitude = std::fabs(static_cast<double>(bytes));
    const QString sign = negative ? locale.negativeSign() : QString();
    if (magnitude < 1)
        return locale.language() == QLocale::English ? QStringLiteral("Zero KB") : QStringLiteral("0 KB");
    if (magnitude < 1000) {
        const auto count = static_cast<std::int64_t>(magnitude);
        return sign + QString::number(count) + (count == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> kUnits{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    std::size_t unit = 0;
    double value = magnitude / 1000;
    double rounded = 0;
    for (;;) {
        const double scale = std::pow(10.0, kUnits[unit].decimals);
        rounded = std::round(value * scale) / scale;
        // 999 999 bytes rounds to 1000 KB: that is 1 MB.
        if (rounded < 1000 || unit + 1 == kUnits.size()) break;
        ++unit;
        value /= 1000;
    }
    QString number = QString::number(rounded, 'f', kUnits[unit].decimals);
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(QLatin1Char('.'))) number.chop(1);
        number.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(kUnits[unit].name);
}

}  // namespace talvo
