// Sound for the machine: wave files from the working directory, played in
// the background. A missing file, or a host without a sound device, gives
// silence; playing never waits.
#pragma once

#include <QObject>
#include <string>

namespace h112 {

class QtSound {
  public:
    void play(const std::string& file_name);

  private:
    QObject playing_;  // parent of the sounds still playing
};

}  // namespace h112
