#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace talvo {

// A file size the way the desktop's file manager shows it: decimal units (1 KB = 1000
// bytes), whole kilobytes, one decimal for megabytes, two for gigabytes and up, trailing
// zeros dropped, with the locale's decimal separator: "512 bytes", "35 KB", "1,6 GB".
QString formatFileSize(std::int64_t bytes, const QLocale& locale = QLocale());

}  // namespace talvo
