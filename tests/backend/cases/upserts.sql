-- The program's upserts, replayed as the REST server runs them with the conflict columns the
-- program names: a second upsert of the same item merges into the first row, the same item of
-- another user is a row of its own, and a null sent overwrites a stored value.

do $$
declare
  c record;
  v_first jsonb;
  v_second jsonb;
begin
  for c in
    select * from (values
      ('favorites', 'user_id,account_id,stream_type,stream_id',
       '{"account_id": "acc", "stream_id": "10", "stream_type": "movie"}'::jsonb, '{}'::jsonb),
      ('watch_later', 'user_id,account_id,stream_type,stream_id',
       '{"account_id": "acc", "stream_id": "10", "stream_type": "series"}', '{}'),
      ('continue_watching', 'user_id,account_id,stream_type,stream_id',
       '{"account_id": "acc", "stream_id": "10", "stream_type": "movie", "series_id": null, "duration": 30,
         "total_duration": 5400, "updated_at": "2024-05-01T10:00:00Z"}',
       '{"duration": 95, "total_duration": null}'),
      ('category_visibility', 'user_id,account_id,content_type,category_id',
       '{"account_id": "acc", "content_type": "live", "category_id": "12", "is_visible": false,
         "updated_at": "2024-05-01T10:00:00Z"}',
       '{"is_visible": true}')
    ) v(tbl, conflict, sent, changed)
  loop
    perform test.login(test.alice());
    v_first := test.upsert(c.tbl, c.sent || jsonb_build_object('user_id', test.alice()), c.conflict);
    v_second := test.upsert(c.tbl, c.sent || c.changed || jsonb_build_object('user_id', test.alice()), c.conflict);
    perform test.expect_eq(v_second ->> 'id', v_first ->> 'id', c.tbl || ': the second upsert updates the first row');
    perform test.expect(v_second @> c.changed, c.tbl || ': the second upsert''s values are stored, nulls included');
    perform test.expect_eq(test.count(format('select 1 from public.%I', c.tbl)), 1::bigint, c.tbl || ': rows of Alice');

    perform test.login(test.bob());
    v_second := test.upsert(c.tbl, c.sent || jsonb_build_object('user_id', test.bob()), c.conflict);
    perform test.expect(v_second ->> 'id' <> v_first ->> 'id', c.tbl || ': Bob''s same item is his own row');
    -- An upsert that names Alice's key clashes with her row and must not take it over.
    perform test.expect_refused(
      format('select test.upsert(%L, %L, %L)', c.tbl, c.sent || jsonb_build_object('user_id', test.alice()), c.conflict),
      c.tbl || ': Bob upserting Alice''s key', '42501', 'row-level security');
    perform test.logout();
    perform test.expect_eq(test.count(format('select 1 from public.%I where user_id = %L', c.tbl, test.alice())),
                           1::bigint, c.tbl || ': Alice''s row after Bob''s upserts');
  end loop;
end
$$;

-- The backend fills the times the program does not send.
select test.login(test.alice());
select test.expect(
  (select created_at is not null and created_at <= now() from public.favorites limit 1), 'favorites.created_at filled');
select test.expect(
  (select created_at is not null from public.continue_watching limit 1), 'continue_watching.created_at filled');
