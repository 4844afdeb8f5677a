# Build stage: compile the sync service
FROM debian:12-slim AS build
ARG BUILD_TYPE=Release
ENV DEBIAN_FRONTEND=noninteractive

RUN apt-get update \
    && apt-get install -y --no-install-recommends \
       cmake g++ make libsqlite3-dev ca-certificates \
    && rm -rf /var/lib/apt/lists/*

WORKDIR /src
COPY CMakeLists.txt ./
COPY src/ ./src/
RUN cmake -S . -B build -DCMAKE_BUILD_TYPE=${BUILD_TYPE} \
    && cmake --build build -j4

# Runtime stage
FROM debian:12-slim
LABEL maintainer="notes team" version="1.4.2"
RUN useradd --system --home /var/lib/notes notes
COPY --from=build /src/build/notes-sync /usr/local/bin/notes-sync
COPY config/default.ini /etc/notes/sync.ini

ENV NOTES_DATA=/var/lib/notes \
    NOTES_PORT=8080
VOLUME ["/var/lib/notes"]
EXPOSE 8080/tcp

USER notes
HEALTHCHECK --interval=30s --timeout=3s CMD ["notes-sync", "--ping"]
STOPSIGNAL SIGTERM
ONBUILD RUN echo "derived image"
SHELL ["/bin/sh", "-c"]
ENTRYPOINT ["/usr/local/bin/notes-sync"]
CMD ["--config", "/etc/notes/sync.ini", "--port", "$NOTES_PORT"]
