#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, builds the plug-in (Release) into
# build/, and copies the LV2 and VST3 bundles to ~/.lv2 and ~/.vst3 where hosts look for them.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    build-essential cmake ninja-build pkg-config ccache patch
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libx11-dev libxtst-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libpng-dev libjpeg-dev zlib1g-dev lv2-dev liblilv-dev
    libgtest-dev libebur128-dev libsleef-dev libpixman-1-dev
    xvfb xserver-xorg-core xserver-xorg-video-dummy xauth jackd2 jack-tools jalv lilv-utils sox python3-numpy ardour
    libsuil-0-0 xdotool x11-utils imagemagick libxdamage-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks about real-time priority; answer no so the install stays non-interactive.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

export CCACHE_BASEDIR="$PWD" # cached objects are then shared between checkouts
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build build

artefacts=build/Charrel_artefacts/Release
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Charrel.lv2" "$HOME/.vst3/Charrel.vst3"
cp -r "$artefacts/LV2/Charrel.lv2" "$HOME/.lv2/"
cp -r "$artefacts/VST3/Charrel.vst3" "$HOME/.vst3/"
echo "Installed Charrel.lv2 into $HOME/.lv2 and Charrel.vst3 into $HOME/.vst3"
