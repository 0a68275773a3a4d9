#!/usr/bin/env python3
"""Subscribes to a topic filter on a broker on 127.0.0.1 with paho-mqtt and
prints one JSON object per line: {"subscribed": true} once the broker has
granted the subscription, then {"topic", "payload", "qos", "retain",
"received"} for every message, as received ("received": the monotonic clock,
CLOCK_MONOTONIC, in seconds, when paho handed the message over).

    mqttsubscribe.py PORT FILTER
"""
import json
import sys
import time

import paho.mqtt.client as mqtt


def say(obj):
    print(json.dumps(obj), flush=True)


def main():
    port = int(sys.argv[1])
    topic_filter = sys.argv[2]
    client = mqtt.Client(clean_session=True)

    def on_connect(client, userdata, flags, rc):
        if rc != 0:
            say({"error": mqtt.connack_string(rc)})
            sys.exit(1)
        client.subscribe(topic_filter, qos=1)

    def on_subscribe(client, userdata, mid, granted_qos):
        say({"subscribed": True})

    def on_message(client, userdata, message):
        received = time.monotonic()
        say({"received": received,
             "topic": message.topic,
             "payload": message.payload.decode("utf-8", "replace"),
             "qos": message.qos,
             "retain": bool(message.retain)})

    client.on_connect = on_connect
    client.on_subscribe = on_subscribe
    client.on_message = on_message
    client.connect("127.0.0.1", port, keepalive=30)
    client.loop_forever()


if __name__ == "__main__":
    main()
