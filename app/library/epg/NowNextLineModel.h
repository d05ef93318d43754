#pragma once
// The state of one NowNextLine: which text to show and how far the current programme has run.
// QML sets the inputs; the line asks the controller for its key once it is complete and shown
// (in the background queue), takes back a waiting request when its key changes or it goes away,
// and follows the controller's state and its minute tick.
//
// Without a controller of its own, a line uses the registry's NowNextController. UI thread only.

#include "app/library/epg/NowNextController.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class NowNextLineModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(brevlin::NowNextController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString streamKey READ streamKey WRITE setStreamKey NOTIFY streamKeyChanged)
    Q_PROPERTY(QString epgChannelId MEMBER m_epgChannelId NOTIFY inputsChanged)
    Q_PROPERTY(QString channelName MEMBER m_channelName NOTIFY inputsChanged)
    Q_PROPERTY(QString fallbackText READ fallbackText WRITE setFallbackText NOTIFY inputsChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // What to show: `text`, or the "no data" text in italics when `noData`.
    Q_PROPERTY(QString text READ text NOTIFY displayChanged)
    Q_PROPERTY(bool noData READ noData NOTIFY displayChanged)
    // A current programme is known; its progress in 0..1, or -1 when it has ended meanwhile.
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY displayChanged)
    Q_PROPERTY(double progress READ progress NOTIFY displayChanged)

public:
    explicit NowNextLineModel(QObject *parent = nullptr);
    ~NowNextLineModel() override;

    NowNextController *controller() const { return m_controller; }
    void setController(NowNextController *controller);
    const QString &streamKey() const { return m_streamKey; }
    void setStreamKey(const QString &key);
    const QString &fallbackText() const { return m_fallbackText; }
    void setFallbackText(const QString &text);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    const QString &text() const { return m_text; }
    bool noData() const { return m_noData; }
    bool hasCurrent() const { return m_hasCurrent; }
    double progress() const { return m_progress; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void controllerChanged();
    void streamKeyChanged();
    void inputsChanged();
    void shownChanged();
    void displayChanged();

private:
    void attach(NowNextController *controller);
    void detach();
    void request();
    void refresh();

    QPointer<NowNextController> m_controller;
    QMetaObject::Connection m_stateConnection;
    int m_minuteListener = 0;
    bool m_complete = false;
    bool m_shown = true;
    QString m_streamKey, m_epgChannelId, m_channelName, m_fallbackText;
    QString m_text;
    bool m_noData = false;
    bool m_hasCurrent = false;
    double m_progress = -1;
};

}  // namespace brevlin
