/*
 * Turns a time into text through ICU: the locale's best pattern for the skeleton is found, then a
 * formatter applies it, and one status code carries a failure at either step to an ISO date.
 */
#include "app/frame/shell/DateSkeleton.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <memory>

namespace brevlin {

QString formatDateSkeleton(const DateTime &when, const QString &skeleton, const QString &localeName) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    const std::u16string skeletonText = skeleton.toStdU16String();
    icu::UnicodeString pattern;
    if (U_SUCCESS(status))
        pattern = generator->getBestPattern(icu::UnicodeString(skeletonText.data(), int32_t(skeletonText.size())), status);
    if (U_FAILURE(status)) return when.toLocal().toQDateTime().date().toString(Qt::ISODate);
    icu::SimpleDateFormat format(pattern, locale, status);
    icu::UnicodeString out;
    // UDate is a double counting milliseconds since 1970, so the value needs no scaling.
    if (U_SUCCESS(status)) format.format(UDate(double(when.millisSinceEpoch())), out);
    if (U_FAILURE(status)) return when.toLocal().toQDateTime().date().toString(Qt::ISODate);
    // Both string types hold UTF-16; the length is passed because getBuffer() promises no
    // terminating zero.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

}  // namespace brevlin
