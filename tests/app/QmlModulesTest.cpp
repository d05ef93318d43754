// Compiles every QML file of every module the program imports, so a property, signal handler or
// type a file names but its element does not have fails here rather than on the user's screen.
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

QStringList qmlFiles() {
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/Brevlin"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

TEST(QmlModules, EveryFileCompiles) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QStringList files = qmlFiles();
    ASSERT_FALSE(files.isEmpty()) << "no QML module is linked in";
    for (const QString &file : files) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file), QQmlComponent::PreferSynchronous);
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        EXPECT_TRUE(component.isReady() || component.isError()) << file.toStdString() << " did not finish loading";
    }
}

}  // namespace
}  // namespace brevlin
