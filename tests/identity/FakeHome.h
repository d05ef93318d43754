#pragma once
// The home content as the TV settings' refresh row sees it.

#include <QObject>

namespace brevlin::test {

class FakeHome : public QObject {
    Q_OBJECT
public:
    void setRefreshing(bool on) {
        refreshing = on;
        emit stateChanged();
    }
    bool refreshing = false;
    int refreshes = 0;
signals:
    void stateChanged();
};

}  // namespace brevlin::test
